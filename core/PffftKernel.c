/* Compiles Debian's copy of PFFFT (pffft.c of the libsoxr source package, fetched by
   scripts/setup.sh) into the plug-in. libsoxr's edition declares its functions static and leaves the
   aligned allocator to the library around it, so both are supplied here. */

#define _DEFAULT_SOURCE /* M_PI */

#include <stdlib.h>

static void* pffft_aligned_malloc (size_t numBytes)
{
    void* p = NULL;
    return posix_memalign (&p, 64, numBytes) == 0 ? p : NULL;
}

static void pffft_aligned_free (void* p)
{
    free (p);
}

#include "pffft.c"

#include "core/PffftKernel.h"

PFFFT_Setup* tembra_pffft_new_real_setup (int n)
{
    return pffft_new_setup (n, PFFFT_REAL);
}

void tembra_pffft_destroy_setup (PFFFT_Setup* setup)
{
    pffft_destroy_setup (setup);
}

void tembra_pffft_forward_real (PFFFT_Setup* setup, const float* input, float* output, float* work)
{
    pffft_transform_ordered (setup, input, output, work, PFFFT_FORWARD);
}
