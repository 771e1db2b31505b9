// Included by every FFT kernel source once per processor variant (no include guard): how the
// kernels of this variant are made. SSE4 adds nothing the FFT kernels use to SSSE3, nor AVX-512
// DL to AVX-512; their kernels would be the same instructions and give the same bits, so they run
// the kernels of those variants, compiled once (where that variant comes earlier in the source,
// as it does unless it is the static target).
//   VELSIG_FFT_BODY_(CALL, NAME, args...)   the body of kernel NAME: CALL, or NAME of the lender
//   VELSIG_FFT_PART_(DEFINITION)            a part the kernel calls: DEFINITION, or nothing

#undef VELSIG_FFT_BODY_
#undef VELSIG_FFT_PART_
#if HWY_TARGET == HWY_SSE4 && (HWY_TARGETS & HWY_SSSE3) && HWY_STATIC_TARGET != HWY_SSSE3
#define VELSIG_FFT_BODY_(CALL, NAME, ...) return N_SSSE3::NAME(__VA_ARGS__)
#define VELSIG_FFT_PART_(...)
#elif HWY_TARGET == HWY_AVX3_DL && (HWY_TARGETS & HWY_AVX3) && HWY_STATIC_TARGET != HWY_AVX3
#define VELSIG_FFT_BODY_(CALL, NAME, ...) return N_AVX3::NAME(__VA_ARGS__)
#define VELSIG_FFT_PART_(...)
#else
#define VELSIG_FFT_BODY_(CALL, NAME, ...) \
  CALL;                                   \
  return kNoErr
#define VELSIG_FFT_PART_(...) __VA_ARGS__
#endif
