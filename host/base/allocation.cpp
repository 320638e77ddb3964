/*
 * Counts open AllocationMayFail scopes, so nested ones keep failure allowed until the outermost
 * closes.
 */
#include "host/base/allocation.h"

namespace standin {
namespace {

int gMayFail = 0;

}  // namespace

AllocationMayFail::AllocationMayFail() { ++gMayFail; }
AllocationMayFail::~AllocationMayFail() { --gMayFail; }

bool AllocationsMayFail() { return gMayFail > 0; }

}  // namespace standin
