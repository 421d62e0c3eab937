// The fast construction kernel: drawing the initial weights.
//
// The draws themselves are the reference's (ReferenceDrawWeights): one generator, one
// order, so there is nothing to reorder. What costs the time is the memory: the network
// is one fresh allocation, and the first write to each of its pages traps into the
// operating system, one page at a time. Here all of the network's pages are asked for in
// one request beforehand (FreshPages.h); on large pages (LargePages.h) the drawing
// writes into nearly every one of them anyway. This changes no value: every weight is
// written by the drawing afterwards.
#include "FastKernels.h"
#include "FreshPages.h"
#include "ReferenceKernels.h"

namespace korvel {

void FastDrawWeights(KORVEL& net)
{
    PopulatePages(&net, &net + 1);
    ReferenceDrawWeights(net);
}

}  // namespace korvel
