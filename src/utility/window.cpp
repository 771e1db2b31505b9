// Window functions: each export is one engine operation with its operands in the engine's order;
// the status is dropped (a refused call has written nothing).
#include <velsig/utility.h>

#include "engine/window.h"
#include "frame/count.h"

namespace velsig::utility {

using frame::EngineLength;

// The export takes the count first, while the engine takes source, destination and then length.
// Both pointers have the same shape, so keeping src before dst matters for the result.
void WindowBartlett(unsigned int n, float const* src, float* dst) { engine::WindowBartlett(src, dst, EngineLength(n)); }
void WindowBartlett(unsigned int n, double const* src, double* dst) { engine::WindowBartlett(src, dst, EngineLength(n)); }
void WindowHann(unsigned int n, float const* src, float* dst) { engine::WindowHann(src, dst, EngineLength(n)); }
void WindowHann(unsigned int n, double const* src, double* dst) { engine::WindowHann(src, dst, EngineLength(n)); }
void WindowHamming(unsigned int n, float const* src, float* dst) { engine::WindowHamming(src, dst, EngineLength(n)); }
void WindowHamming(unsigned int n, double const* src, double* dst) { engine::WindowHamming(src, dst, EngineLength(n)); }
void WindowBlackman(unsigned int n, float const* src, float* dst, float alpha) {
  engine::WindowBlackman(src, dst, EngineLength(n), alpha);
}
// alpha is a float in this overload too; just the samples are double.
void WindowBlackman(unsigned int n, double const* src, double* dst, float alpha) {
  engine::WindowBlackman(src, dst, EngineLength(n), alpha);
}
void WindowKaiser(unsigned int n, float const* src, float* dst, float alpha) {
  engine::WindowKaiser(src, dst, EngineLength(n), alpha);
}
// The engine's double version is given a double alpha, but widening adds no precision: a caller's
// 0.1 arrives as the float nearest to it, about 0.100000001, so the window differs slightly from
// one computed with the double 0.1.
void WindowKaiser(unsigned int n, double const* src, double* dst, float alpha) {
  engine::WindowKaiser(src, dst, EngineLength(n), static_cast<double>(alpha));
}

}  // namespace velsig::utility
