#include "NetworkAllocation.h"

korvel::NetworkFactory NewNetworkHook = korvel::ConstructNetwork;
