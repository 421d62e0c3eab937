// Unit responses and settling of the sheet. A single unit's response is the reference
// kernel's; a pass and settling run the fast kernels (FastResponse.cpp).
#include "FastKernels.h"
#include "model/Korvelmodel.h"
#include "model/ResponseCurve.h"
#include "ReferenceKernels.h"

using namespace korvel;

double KORVEL::UnitResponse(bool lateral, int row, int col) { return ReferenceUnitResponse(*this, lateral, row, col); }

void KORVEL::ComputeSheet(bool lateral) { FastComputeSheet(*this, lateral); }

void KORVEL::Settle(int passes) { FastSettle(*this, passes); }

double KORVEL::Sigmoid(float x) const { return ResponseCurve(*this)(x); }
