// Hebbian learning with divisive normalisation of each weight group: the fast kernel
// (FastLearning.cpp); ReferenceLearn (ReferenceKernels.cpp) reads as the algorithm.
#include "FastKernels.h"
#include "model/Korvelmodel.h"

void KORVEL::Learn() { FastLearn(*this); }
