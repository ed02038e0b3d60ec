/* Ooura's real FFT (fft4g.c, in the libsoxr source beside PFFFT), single precision, for the FFT
   comparison only: the plug-in does not use it. */
#define FFT4G_FLOAT
#include "fft4g.c"
