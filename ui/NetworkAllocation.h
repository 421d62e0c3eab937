// Where the window gets a new network from: the seam through which tests make the
// allocation fail as a machine short of memory would.
#pragma once

#include "model/Run.h"

// Allocates and constructs a network (pumping messages as construction does); throws
// std::bad_alloc when there is no room for it. Tests may replace it.
extern korvel::NetworkFactory NewNetworkHook;
