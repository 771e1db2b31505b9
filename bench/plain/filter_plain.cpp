/*
 * Computes each output sample completely before the next; the recursive filters carry their state
 * between calls in the caller's delay array d, while the other two read earlier input from before
 * x.
 */
#include "plain/filter_plain.h"

namespace plain {

void Fir(float const* h, std::size_t taps, float const* x, float* y, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) {
    float acc = 0.0f;
    // For k above n the index reaches back before x: with 4 taps, output 0 reads x[0] down to
    // x[-3].
    for (std::size_t k = 0; k < taps; ++k) acc += h[k] * x[n - k];
    y[n] = acc;
  }
}

template <typename T>
void BiquadCascade(T const* coef, T* d, std::size_t sections, T const* x, T* y, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    T v = x[i];
    for (std::size_t s = 0; s < sections; ++s) {
      T const* c = coef + 5 * s;
      T const out = c[0] * v + d[2 * s];
      // This needs the old d[2 * s + 1], so it must run before the next line overwrites it.
      d[2 * s] = c[1] * v - c[3] * out + d[2 * s + 1];
      d[2 * s + 1] = c[2] * v - c[4] * out;
      v = out;
    }
    y[i] = v;
  }
}
// The template bodies are in this source file, so other files can link only to the types
// instantiated here.
template void BiquadCascade<float>(float const*, float*, std::size_t, float const*, float*, std::size_t);
template void BiquadCascade<double>(double const*, double*, std::size_t, double const*, double*, std::size_t);

template <typename T>
void DirectForm(T const* b, T const* a, T* d, std::size_t order, T const* x, T* y, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    T const in = x[i];
    T const out = b[0] * in + d[0];
    // Each delay takes its successor's old value, so j must ascend. The order must be at least 1,
    // because the last delay is written separately at order - 1.
    for (std::size_t j = 0; j + 1 < order; ++j) d[j] = b[j + 1] * in - a[j] * out + d[j + 1];
    d[order - 1] = b[order] * in - a[order - 1] * out;
    y[i] = out;
  }
}
template void DirectForm<float>(float const*, float const*, float*, std::size_t, float const*, float*, std::size_t);
template void DirectForm<double>(double const*, double const*, double*, std::size_t, double const*, double*,
                                 std::size_t);

void Polyphase(float const* h, std::size_t taps, std::size_t up, std::size_t down, float const* x, float* y,
               std::size_t count) {
  std::size_t const outputs = count * up;
  for (std::size_t i = 0; i < outputs; ++i) {
    std::size_t const m = i * down;
    std::size_t const n = m / up;
    // With up = 3, down = 2 and i = 4, m is 8, so n = 2 and p = 2: the sum takes h[2] with x[2],
    // h[5] with x[1], and so on until the taps run out.
    std::size_t const p = m % up;
    float acc = 0.0f;
    for (std::size_t t = 0; p + t * up < taps; ++t) acc += h[p + t * up] * x[n - t];
    y[i] = acc;
  }
}

}  // namespace plain
