// Element-wise functions: each export is one engine operation, its status dropped.
#include <velsig/utility.h>

#include "engine/math.h"
#include "frame/count.h"

namespace velsig::utility {

using frame::EngineLength;

// The in-place forms below pass x as both source and destination, which suits an operation whose
// element i depends on source element i alone.
void Abs(unsigned int count, float const* a, float* dst) { engine::Abs(a, dst, EngineLength(count)); }
void Abs(unsigned int count, double const* a, double* dst) { engine::Abs(a, dst, EngineLength(count)); }
void Abs_InPlace(unsigned int count, float* x) { engine::Abs(x, x, EngineLength(count)); }
void Abs_InPlace(unsigned int count, double* x) { engine::Abs(x, x, EngineLength(count)); }

void Sqr(unsigned int count, float const* a, float* dst) { engine::Sqr(a, dst, EngineLength(count)); }

// The float default is the same engine call as Ln_Prec21. Ln_InPlace uses it too, so a change of
// default precision has to be made in both to keep them equal.
void Ln(unsigned int count, float const* a, float* dst) { engine::LnBits21(a, dst, EngineLength(count)); }
void Ln(unsigned int count, double const* a, double* dst) { engine::Ln(a, dst, EngineLength(count)); }
void Ln_InPlace(unsigned int count, float* x) { engine::LnBits21(x, x, EngineLength(count)); }

// The number in each name selects a separate engine function; there is no run-time precision
// argument.
void Ln_Prec11(unsigned int count, float const* a, float* dst) { engine::LnBits11(a, dst, EngineLength(count)); }
void Ln_Prec21(unsigned int count, float const* a, float* dst) { engine::LnBits21(a, dst, EngineLength(count)); }
void Ln_Prec24(unsigned int count, float const* a, float* dst) { engine::LnBits24(a, dst, EngineLength(count)); }
void Exp_Prec11(unsigned int count, float const* a, float* dst) { engine::ExpBits11(a, dst, EngineLength(count)); }

void Flip(unsigned int count, float const* a, float* dst) { engine::Flip(a, dst, EngineLength(count)); }
void Flip(unsigned int count, double const* a, double* dst) { engine::Flip(a, dst, EngineLength(count)); }
// In-place reversal needs more care than Abs: with 1, 2, 3, 4, storing 4 at index 0 loses the 1
// that index 3 needs, unless the pair is swapped. That is left to the engine, which sees equal
// pointers.
void Flip_InPlace(unsigned int count, float* x) { engine::Flip(x, x, EngineLength(count)); }
void Flip_InPlace(unsigned int count, double* x) { engine::Flip(x, x, EngineLength(count)); }

// Offset and divisor share a type, so exchanging them compiles silently. A zero divisor is not
// tested here, and the caller gets no status.
void Normalize(unsigned int count, float const* a, float* dst, float offset, float divisor) {
  engine::Normalize(a, dst, EngineLength(count), offset, divisor);
}
void Normalize(unsigned int count, double const* a, double* dst, double offset, double divisor) {
  engine::Normalize(a, dst, EngineLength(count), offset, divisor);
}

}  // namespace velsig::utility
