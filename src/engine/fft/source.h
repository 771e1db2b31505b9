#pragma once
// The two halves of every FFT kernel source (real_f32.cpp, interleaved_f64.cpp, ...), which differ
// only in the kind and the element type, written once:
//   VELSIG_FFT_<KIND>_KERNEL(NAME, T)  in the per-target part: the kernel NAME of each variant,
//                                      the transform of <kind>-inl.h on elements of type T (or
//                                      the kernel of the variant lender.h names);
//   VELSIG_FFT_<KIND>_ENTRY(NAME, T)   in the HWY_ONCE part: its table and the run.h entry that
//                                      dispatches it, with the scale of the plan's direction;
//   VELSIG_FFT_COLUMNS / _LONG_COLUMNS / _ROWS(LAYOUT, T)  the column pass (short or long
//                                      columns) or the row pass of the complex transform of one
//                                      layout (std::true_type: interleaved) and type T.
// One source per kind and type keeps each compile short and spreads the variants over files.
// A kernel is never inlined into another variant's: a borrowing variant, and the AVX-512 kernel
// handing a plan to the AVX2 one (avx2_lend.h), jump to the lender's own code as its target
// compiled it, not to a copy recompiled under their own target's instruction set.

#include "engine/dispatch.h"
#include "engine/fft/layout.h"
#include "engine/fft/run.h"
#include "engine/status.h"

#include <hwy/highway.h>

#include <cstdint>

#define VELSIG_FFT_KERNEL_(NAME, PARAMS, CALL, ...) \
  HWY_BEFORE_NAMESPACE();                          \
  namespace velsig::engine::fft {                  \
  namespace HWY_NAMESPACE {                        \
  VELSIG_FFT_OWN_(NAME, PARAMS, CALL)              \
  HWY_NOINLINE Status NAME PARAMS { VELSIG_FFT_BODY_(CALL, NAME, __VA_ARGS__); } \
  }                                                \
  }                                                \
  HWY_AFTER_NAMESPACE()

#define VELSIG_FFT_PASS_(DEFINITION) \
  HWY_BEFORE_NAMESPACE();            \
  namespace velsig::engine::fft {    \
  namespace HWY_NAMESPACE {          \
  VELSIG_FFT_PART_(DEFINITION)       \
  }                                  \
  }                                  \
  HWY_AFTER_NAMESPACE()

#define VELSIG_FFT_COLUMNS(LAYOUT, T)                                                                      \
  VELSIG_FFT_PASS_(void ShortColumns(LAYOUT, Spec const* spec, T const* sre, T const* sim, T* yre, T* yim, \
                                     T scale, bool swap) {                                               \
    ShortColumnPass<LAYOUT::value>(Full<T>(), spec, sre, sim, yre, yim, scale, swap);                   \
  })
#define VELSIG_FFT_LONG_COLUMNS(LAYOUT, T)                                                                 \
  VELSIG_FFT_PASS_(void LongColumns(LAYOUT, Spec const* spec, T const* sre, T const* sim, T* yre, T* yim, \
                                    T scale, bool swap) {                                                 \
    LongColumnPass<LAYOUT::value>(Full<T>(), spec, sre, sim, yre, yim, scale, swap);                     \
  })
#define VELSIG_FFT_ROWS(LAYOUT, T)                                                                              \
  VELSIG_FFT_PASS_(void Rows(LAYOUT, Spec const* spec, T* yre, T* yim, T* dre, T* dim, T* qre, T* qim, T* bat, bool swap, \
                             bool may_stream) {                                                                      \
    ChunkPass<LAYOUT::value>(Full<T>(), spec, yre, yim, dre, dim, qre, qim, bat, swap, may_stream);                    \
  })

#define VELSIG_FFT_ENTRY_(NAME, SIGNATURE, ...) \
  namespace velsig::engine::fft {               \
  HWY_EXPORT(NAME);                             \
  Status SIGNATURE { return Dispatch(VELSIG_KERNEL(NAME), __VA_ARGS__); } \
  }

// The real kernel returns what Real returns, so that its transform of 16 points is a tail call (the
// body's own return after it is never reached).
#define VELSIG_FFT_REAL_KERNEL(NAME, T)                                                                   \
  VELSIG_FFT_KERNEL_(NAME, (Spec const* spec, T const* src, T* dst, bool inverse, uint8_t* work),         \
                     return Real(spec, src, dst, inverse, work), spec, src, dst, inverse, work)
#define VELSIG_FFT_REAL_ENTRY(NAME, T)                                                                 \
  VELSIG_FFT_ENTRY_(NAME, RunReal(Spec const* spec, T const* src, T* dst, bool inverse, uint8_t* work), \
                    spec, src, dst, inverse, work)

#define VELSIG_FFT_INTERLEAVED_KERNEL(NAME, T)                                                             \
  VELSIG_FFT_KERNEL_(NAME, (Spec const* spec, T const* src, T* dst, T scale, bool inverse, uint8_t* work), \
                     Interleaved(spec, src, dst, scale, inverse, work), spec, src, dst, scale, inverse, work)
#define VELSIG_FFT_INTERLEAVED_ENTRY(NAME, T)                                                                 \
  VELSIG_FFT_ENTRY_(NAME, RunInterleaved(Spec const* spec, T const* src, T* dst, bool inverse, uint8_t* work), \
                    spec, src, dst, ScaleOf<T>(spec, inverse), inverse, work)

#define VELSIG_FFT_DEINTERLEAVED_KERNEL(NAME, T)                                                         \
  VELSIG_FFT_KERNEL_(NAME,                                                                               \
                     (Spec const* spec, T const* src_re, T const* src_im, T* dst_re, T* dst_im, T scale, \
                      bool inverse, uint8_t* work),                                                      \
                     Deinterleaved(spec, src_re, src_im, dst_re, dst_im, scale, inverse, work), spec, src_re, \
                     src_im, dst_re, dst_im, scale, inverse, work)
#define VELSIG_FFT_DEINTERLEAVED_ENTRY(NAME, T)                                                          \
  VELSIG_FFT_ENTRY_(NAME,                                                                                \
                    RunDeinterleaved(Spec const* spec, T const* src_re, T const* src_im, T* dst_re,      \
                                     T* dst_im, bool inverse, uint8_t* work),                            \
                    spec, src_re, src_im, dst_re, dst_im, ScaleOf<T>(spec, inverse), inverse, work)
