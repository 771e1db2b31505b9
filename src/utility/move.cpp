/*
 * Moves, fills, compares and byte-swaps arrays of plain elements by handing each call to the
 * engine operation of the same name. Overloads fix the element type, and n counts elements rather
 * than bytes, so 4 shorts are 8 bytes. Only the comparison returns anything; the other calls
 * report neither success nor refusal.
 */
#include <velsig/utility.h>

#include "engine/move.h"
#include "frame/count.h"
#include "frame/result.h"

#include <cstdint>

namespace velsig::utility {
namespace {

using frame::EngineLength;

}  // namespace

// Copies, moves, fills and clears: the engine's rule (nothing happens for a null pointer or a
// count of 0 or of 2^31 and more) and the kernel's dispatch, inlined from engine/move.h.

void Copy(unsigned int n, signed char const* src, signed char* dst) {
  engine::Copy(src, dst, EngineLength(n));
}
void Copy(unsigned int n, unsigned char const* src, unsigned char* dst) {
  engine::Copy(src, dst, EngineLength(n));
}
void Copy(unsigned int n, short const* src, short* dst) {
  engine::Copy(src, dst, EngineLength(n));
}
void Copy(unsigned int n, int const* src, int* dst) {
  engine::Copy(src, dst, EngineLength(n));
}
void Copy(unsigned int n, unsigned int const* src, unsigned int* dst) {
  engine::Copy(src, dst, EngineLength(n));
}
void Copy(unsigned int n, float const* src, float* dst) {
  engine::Copy(src, dst, EngineLength(n));
}
void Copy(unsigned int n, double const* src, double* dst) {
  engine::Copy(src, dst, EngineLength(n));
}

// Move has its own engine operation instead of sharing Copy's. Overlap is what tells the two
// apart: shifting a buffer up by one with a plain front-to-back loop would spread the first
// element over the rest.
void Move(unsigned int n, unsigned char const* src, unsigned char* dst) {
  engine::Move(src, dst, EngineLength(n));
}
void Move(unsigned int n, short const* src, short* dst) {
  engine::Move(src, dst, EngineLength(n));
}
void Move(unsigned int n, unsigned int const* src, unsigned int* dst) {
  engine::Move(src, dst, EngineLength(n));
}
void Move(unsigned int n, float const* src, float* dst) {
  engine::Move(src, dst, EngineLength(n));
}
void Move(unsigned int n, double const* src, double* dst) {
  engine::Move(src, dst, EngineLength(n));
}

// The value goes first in the engine's order but last here. In this signature it follows the type
// of dst, so Set(n, floats, 1) converts the 1 to 1.0f before the call.
void Set(unsigned int n, unsigned char* dst, unsigned char value) {
  engine::Set(value, dst, EngineLength(n));
}
void Set(unsigned int n, short* dst, short value) {
  engine::Set(value, dst, EngineLength(n));
}
void Set(unsigned int n, int* dst, int value) {
  engine::Set(value, dst, EngineLength(n));
}
void Set(unsigned int n, unsigned int* dst, unsigned int value) {
  engine::Set(value, dst, EngineLength(n));
}
void Set(unsigned int n, float* dst, float value) {
  engine::Set(value, dst, EngineLength(n));
}
void Set(unsigned int n, double* dst, double value) {
  engine::Set(value, dst, EngineLength(n));
}

void Zero(unsigned int n, unsigned char* dst) {
  engine::Zero(dst, EngineLength(n));
}
void Zero(unsigned int n, short* dst) {
  engine::Zero(dst, EngineLength(n));
}
void Zero(unsigned int n, int* dst) {
  engine::Zero(dst, EngineLength(n));
}
void Zero(unsigned int n, unsigned int* dst) {
  engine::Zero(dst, EngineLength(n));
}
void Zero(unsigned int n, float* dst) {
  engine::Zero(dst, EngineLength(n));
}
void Zero(unsigned int n, double* dst) {
  engine::Zero(dst, EngineLength(n));
}

// The fallback 0 is the result when the engine refuses the call, so false means either a
// difference or a refused comparison, and only true is conclusive.
bool Equal(unsigned int n, unsigned char const* a, unsigned char const* b) {
  return frame::ResultOr(0, [&](int* result) { return engine::Equal(a, b, EngineLength(n), result); }) != 0;
}

// In place by passing block as source and destination. Each element is reversed on its own and
// keeps its position: 0x1234 becomes 0x3412, and a second call restores it.
void SwapBytes(unsigned int n, unsigned short* block) { engine::SwapBytes(block, block, EngineLength(n)); }
void SwapBytes(unsigned int n, unsigned int* block) { engine::SwapBytes(block, block, EngineLength(n)); }
void SwapBytes(unsigned int n, unsigned long long* block) {
  // On platforms where uint64_t is unsigned long, it is a different type from unsigned long long
  // despite the equal size, so the pointers need a cast to match the engine's parameter types.
  engine::SwapBytes(reinterpret_cast<uint64_t const*>(block), reinterpret_cast<uint64_t*>(block), EngineLength(n));
}
void SwapBytes(unsigned int n, unsigned short const* src, unsigned short* dst) {
  engine::SwapBytes(src, dst, EngineLength(n));
}
void SwapBytes(unsigned int n, unsigned int const* src, unsigned int* dst) {
  engine::SwapBytes(src, dst, EngineLength(n));
}
void SwapBytes(unsigned int n, unsigned long long const* src, unsigned long long* dst) {
  engine::SwapBytes(reinterpret_cast<uint64_t const*>(src), reinterpret_cast<uint64_t*>(dst), EngineLength(n));
}

}  // namespace velsig::utility
