#include "NetworkAllocation.h"

namespace {
KORVEL* NewNetwork() { return new KORVEL; }
}  // namespace

KORVEL* (*NewNetworkHook)() = NewNetwork;
