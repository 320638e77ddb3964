/*
 * Multiplies or divides two floats, each in a single SSE operation.
 */
#include "scaling/float32_math.h"

namespace xp {

// noinline keeps the arithmetic under this target, whatever the caller's.
#define XP_FLOAT32_SSE __attribute__((target("sse2,fpmath=sse"), noinline))

XP_FLOAT32_SSE float Float32Product(float value, float factor) { return value * factor; }
XP_FLOAT32_SSE float Float32Quotient(float value, float divisor) { return value / divisor; }

#undef XP_FLOAT32_SSE

}  // namespace xp
