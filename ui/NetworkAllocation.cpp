#include "ui/NetworkAllocation.h"

korvel::NetworkFactory NewNetworkHook = korvel::ConstructNetwork;
