// Included by a kernel source once per processor variant (no include guard), after
// <hwy/highway.h>: VELSIG_LENDER names the namespace of the variant whose kernels this variant
// runs instead of compiling its own, and is undefined where the variant compiles its own.
//   AVX-512 DL adds to AVX-512 only integer, bit and cryptographic instructions that no floating-
//   point kernel uses: its kernels would be AVX-512's instructions, with AVX-512's bits.
//   SSE4 adds to SSSE3 blends, rounding and a few integer operations. A source whose kernels use
//   none of them on their hot paths defines VELSIG_LEND_SSE4 before including its per-variant part,
//   and its SSE4 variant runs the SSSE3 kernels.
// A lender must come earlier in the source than the borrower, as it does unless it is the static
// target (compiled last), and must be compiled at all.
//   VELSIG_LEND(NAME)   in the per-variant namespace: NAME of this variant is the lender's NAME

#undef VELSIG_LENDER
#if HWY_TARGET == HWY_AVX3_DL && (HWY_TARGETS & HWY_AVX3) && HWY_STATIC_TARGET != HWY_AVX3
#define VELSIG_LENDER N_AVX3
#elif defined(VELSIG_LEND_SSE4) && HWY_TARGET == HWY_SSE4 && (HWY_TARGETS & HWY_SSSE3) && \
    HWY_STATIC_TARGET != HWY_SSSE3
#define VELSIG_LENDER N_SSSE3
#endif

#ifndef VELSIG_LEND
#define VELSIG_LEND(NAME) using VELSIG_LENDER::NAME
#endif
