// Element-wise arithmetic: each export is one engine operation with its operands in the engine's
// order; the status is dropped (a refused call has written nothing).
#include <velsig/utility.h>

#include "engine/arith.h"
#include "frame/count.h"

namespace velsig::utility {
namespace {

using frame::EngineLength;

// Complex_Float and Complex_Double are (re, im) pairs: the engine sees them as interleaved arrays.
float const* Interleaved(Complex_Float const* p) { return reinterpret_cast<float const*>(p); }
// A cast only, with no copy: pair i is values 2i and 2i + 1 of the same memory, so what the engine
// stores through this pointer lands in the caller's pairs. It relies on a pair being exactly two
// values with no padding.
float* Interleaved(Complex_Float* p) { return reinterpret_cast<float*>(p); }
double const* Interleaved(Complex_Double const* p) { return reinterpret_cast<double const*>(p); }
double* Interleaved(Complex_Double* p) { return reinterpret_cast<double*>(p); }

}  // namespace

// The count moves from first place to last and goes through EngineLength, as in each export below;
// the operands of a sum keep their order.
void Add(unsigned int n, float const* a, float const* b, float* dst) { engine::Add(a, b, dst, EngineLength(n)); }
void Add(unsigned int n, double const* a, double const* b, double* dst) { engine::Add(a, b, dst, EngineLength(n)); }
// x is passed twice, as a source and as the destination, so the in-place forms depend on the
// engine accepting a destination that is exactly one of its sources.
void Add_InPlace(unsigned int n, float const* a, float* x) { engine::Add(a, x, x, EngineLength(n)); }
void Add_InPlace(unsigned int n, double const* a, double* x) { engine::Add(a, x, x, EngineLength(n)); }
void AddConstant(unsigned int n, float const* a, float c, float* dst) { engine::AddConstant(a, c, dst, EngineLength(n)); }
void AddConstant_InPlace(unsigned int n, float* x, float c) { engine::AddConstant(x, c, x, EngineLength(n)); }
void AddConstant_InPlace(unsigned int n, double* x, double c) { engine::AddConstant(x, c, x, EngineLength(n)); }
// x goes in once, as the destination, and is not also listed as a source as in Add_InPlace; any
// accumulation into it happens inside the engine operation.
void AddProduct(unsigned int n, float const* a, float const* b, float* x) { engine::AddProduct(a, b, x, EngineLength(n)); }
void Add_ConstantProduct(unsigned int n, float const* a, float* x, float c) {
  engine::AddProductConstant(a, c, x, EngineLength(n));
}

// The operands go in swapped, b before a. Both have the same type, so a call without the swap
// would still compile and would flip the sign of every difference, as 5 - 3 = 2 against 3 - 5 =
// -2.
void Sub(unsigned int n, float const* a, float const* b, float* dst) { engine::Sub(b, a, dst, EngineLength(n)); }
// The same call as Sub with x as both b and dst, so the two forms agree on the direction.
void Sub_InPlace(unsigned int n, float const* a, float* x) { engine::Sub(x, a, x, EngineLength(n)); }
void Sub_InPlace(unsigned int n, double const* a, double* x) { engine::Sub(x, a, x, EngineLength(n)); }
void SubConstant_InPlace(unsigned int n, float* x, float c) { engine::SubConstant(x, c, x, EngineLength(n)); }
void SubConstant_InPlace(unsigned int n, double* x, double c) { engine::SubConstant(x, c, x, EngineLength(n)); }
// The arguments match SubConstant_InPlace one for one; the reversed direction comes only from the
// engine operation chosen.
void SubConstantRev_InPlace(unsigned int n, float* x, float c) { engine::SubConstantRev(x, c, x, EngineLength(n)); }
void SubConstantRev_InPlace(unsigned int n, double* x, double c) { engine::SubConstantRev(x, c, x, EngineLength(n)); }

void Mul(unsigned int n, float const* a, float const* b, float* dst) { engine::Mul(a, b, dst, EngineLength(n)); }
void Mul(unsigned int n, double const* a, double const* b, double* dst) { engine::Mul(a, b, dst, EngineLength(n)); }
void Mul(unsigned int n, Complex_Float const* a, Complex_Float const* b, Complex_Float* dst) {
  // The length counts pairs, not floats: for n = 3 the engine is given 3 although each array holds
  // 6 floats.
  engine::ComplexMul(Interleaved(a), Interleaved(b), Interleaved(dst), EngineLength(n));
}
void Mul_InPlace(unsigned int n, float const* a, float* x) { engine::Mul(a, x, x, EngineLength(n)); }
// The sources are in the opposite order to the float form; multiplication commutes, so ordinary
// numbers give the same product.
void Mul_InPlace(unsigned int n, double const* a, double* x) { engine::Mul(x, a, x, EngineLength(n)); }
void Mul_InPlace(unsigned int n, Complex_Float const* a, Complex_Float* x) {
  engine::ComplexMul(Interleaved(a), Interleaved(x), Interleaved(x), EngineLength(n));
}
void Mul_InPlace(unsigned int n, Complex_Double const* a, Complex_Double* x) {
  engine::ComplexMul(Interleaved(a), Interleaved(x), Interleaved(x), EngineLength(n));
}
void MulConstant(unsigned int n, float const* a, float* dst, float c) { engine::MulConstant(a, c, dst, EngineLength(n)); }
void MulConstant(unsigned int n, double const* a, double* dst, double c) { engine::MulConstant(a, c, dst, EngineLength(n)); }
void MulConstant_InPlace(unsigned int n, float* x, float c) { engine::MulConstant(x, c, x, EngineLength(n)); }
void MulConstant_InPlace(unsigned int n, double* x, double c) { engine::MulConstant(x, c, x, EngineLength(n)); }
// Two shorts can multiply past the short range, as 300 * 200 = 60000 against 32767, hence a
// separate scaled operation. The scale is passed on unchecked.
void MulConstant_InPlace(unsigned int n, short* x, short c, int scale) {
  engine::MulConstantScaled(x, c, scale, x, EngineLength(n));
}

// Swapped like Sub, since 8 / 2 and 2 / 8 differ; Div_InPlace keeps the same direction, with x in
// the place of b.
void Div(unsigned int n, float const* a, float const* b, float* dst) { engine::Div(b, a, dst, EngineLength(n)); }
void Div_InPlace(unsigned int n, float const* a, float* x) { engine::Div(x, a, x, EngineLength(n)); }
void Div_InPlace(unsigned int n, double const* a, double* x) { engine::Div(x, a, x, EngineLength(n)); }
void DivConstant_InPlace(unsigned int n, float* x, float c) { engine::DivConstant(x, c, x, EngineLength(n)); }
void DivConstant_InPlace(unsigned int n, double* x, double c) { engine::DivConstant(x, c, x, EngineLength(n)); }
void DivConstantRev(unsigned int n, float c, float const* a, float* dst) { engine::DivConstantRev(c, a, dst, EngineLength(n)); }

}  // namespace velsig::utility
