// Products and quotients rounded to float32 exactly once, as the host stores them.
//
// i686 code computes with the x87 unit by default, where a value may be carried in 80-bit
// registers and a result then depends on how the compiler spills it. These two functions are
// compiled for SSE scalar arithmetic, which rounds every operation to float32, so a scaled value
// is the same bits whatever surrounds the call.
#pragma once

namespace xp {

float Float32Product(float value, float factor);
float Float32Quotient(float value, float divisor);

}  // namespace xp
