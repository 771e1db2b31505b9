#include <velsig/utility.h>

#include "engine/move.h"
#include "frame/count.h"
#include "frame/result.h"

#include <cstdint>

namespace velsig::utility {
namespace {

using frame::EngineLength;

uint8_t const* Bytes(void const* p) { return static_cast<uint8_t const*>(p); }
uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
// Unsigned words share the signed words' operations: the kernels move bit patterns.
int32_t const* Words(unsigned int const* p) { return reinterpret_cast<int32_t const*>(p); }
int32_t* Words(unsigned int* p) { return reinterpret_cast<int32_t*>(p); }

}  // namespace

void Copy(unsigned int n, signed char const* src, signed char* dst) {
  if (n != 0) engine::Copy(Bytes(src), Bytes(dst), EngineLength(n));
}
void Copy(unsigned int n, unsigned char const* src, unsigned char* dst) {
  if (n != 0) engine::Copy(src, dst, EngineLength(n));
}
void Copy(unsigned int n, short const* src, short* dst) {
  if (n != 0) engine::Copy(src, dst, EngineLength(n));
}
void Copy(unsigned int n, int const* src, int* dst) {
  if (n != 0) engine::Copy(src, dst, EngineLength(n));
}
void Copy(unsigned int n, unsigned int const* src, unsigned int* dst) {
  if (n != 0) engine::Copy(Words(src), Words(dst), EngineLength(n));
}
void Copy(unsigned int n, float const* src, float* dst) {
  if (n != 0) engine::Copy(src, dst, EngineLength(n));
}
void Copy(unsigned int n, double const* src, double* dst) {
  if (n != 0) engine::Copy(src, dst, EngineLength(n));
}

void Move(unsigned int n, unsigned char const* src, unsigned char* dst) {
  if (n != 0) engine::Move(src, dst, EngineLength(n));
}
void Move(unsigned int n, short const* src, short* dst) {
  if (n != 0) engine::Move(src, dst, EngineLength(n));
}
void Move(unsigned int n, unsigned int const* src, unsigned int* dst) {
  if (n != 0) engine::Move(src, dst, EngineLength(n));
}
void Move(unsigned int n, float const* src, float* dst) {
  if (n != 0) engine::Move(src, dst, EngineLength(n));
}
void Move(unsigned int n, double const* src, double* dst) {
  if (n != 0) engine::Move(src, dst, EngineLength(n));
}

void Set(unsigned int n, unsigned char* dst, unsigned char value) {
  if (n != 0) engine::Set(value, dst, EngineLength(n));
}
void Set(unsigned int n, short* dst, short value) {
  if (n != 0) engine::Set(value, dst, EngineLength(n));
}
void Set(unsigned int n, int* dst, int value) {
  if (n != 0) engine::Set(value, dst, EngineLength(n));
}
void Set(unsigned int n, unsigned int* dst, unsigned int value) {
  if (n != 0) engine::Set(static_cast<int32_t>(value), reinterpret_cast<int32_t*>(dst), EngineLength(n));
}
void Set(unsigned int n, float* dst, float value) {
  if (n != 0) engine::Set(value, dst, EngineLength(n));
}
void Set(unsigned int n, double* dst, double value) {
  if (n != 0) engine::Set(value, dst, EngineLength(n));
}

void Zero(unsigned int n, unsigned char* dst) {
  if (n != 0) engine::Zero(dst, EngineLength(n));
}
void Zero(unsigned int n, short* dst) {
  if (n != 0) engine::Zero(dst, EngineLength(n));
}
void Zero(unsigned int n, int* dst) {
  if (n != 0) engine::Zero(dst, EngineLength(n));
}
void Zero(unsigned int n, unsigned int* dst) {
  if (n != 0) engine::Zero(Words(dst), EngineLength(n));
}
void Zero(unsigned int n, float* dst) {
  if (n != 0) engine::Zero(dst, EngineLength(n));
}
void Zero(unsigned int n, double* dst) {
  if (n != 0) engine::Zero(dst, EngineLength(n));
}

bool Equal(unsigned int n, unsigned char const* a, unsigned char const* b) {
  return frame::ResultOr(0, [&](int* result) { return engine::Equal(a, b, EngineLength(n), result); }) != 0;
}

void SwapBytes(unsigned int n, unsigned short* block) { engine::SwapBytes(block, block, EngineLength(n)); }
void SwapBytes(unsigned int n, unsigned int* block) { engine::SwapBytes(block, block, EngineLength(n)); }
void SwapBytes(unsigned int n, unsigned long long* block) {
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
