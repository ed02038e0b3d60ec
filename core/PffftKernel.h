#pragma once

/* The few entry points of PFFFT (a SIMD real FFT after FFTPACK, BSD-style licence) that Tembra uses.
   Debian ships it inside the libsoxr source, where every function is file-local, so PffftKernel.c
   compiles it into one unit and exports these. */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PFFFT_Setup PFFFT_Setup;

/* Twiddles for a real transform of n points (n a multiple of 32); null when n is not supported. */
PFFFT_Setup* tembra_pffft_new_real_setup (int n);
void tembra_pffft_destroy_setup (PFFFT_Setup* setup);

/* Forward real transform of n floats, in place allowed; data and work (n floats) 16-byte aligned.
   Output: X[0].re, X[n/2].re, then X[k].re, X[k].im for k = 1 .. n/2 - 1; unscaled. */
void tembra_pffft_forward_real (PFFFT_Setup* setup, const float* input, float* output, float* work);

#ifdef __cplusplus
}
#endif
