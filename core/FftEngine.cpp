/*
 * Owns one PFFFT setup and a 64-byte-aligned work buffer, both freed through their own deleters,
 * and turns a forward real transform into per-bin powers.
 */
#include "core/FftEngine.h"

#include "core/PffftKernel.h"

#include <cstdlib>
#include <new>

FftEngine::FftEngine (int order)
    : size (1 << order),
      setup (tembra_pffft_new_real_setup (1 << order)),
      work (static_cast<float*> (std::aligned_alloc (64, sizeof (float) * (size_t) (1 << order))))
{
    if (setup == nullptr || work == nullptr)
        throw std::bad_alloc();
}

FftEngine::~FftEngine() = default;

void FftEngine::SetupDeleter::operator() (PFFFT_Setup* s) const noexcept { tembra_pffft_destroy_setup (s); }
void FftEngine::WorkDeleter::operator() (float* p) const noexcept { std::free (p); }

void FftEngine::performForward (float* data) noexcept
{
    tembra_pffft_forward_real (setup.get(), data, data, work.get());
}

void FftEngine::computeBinPowers (float* data, float* powers, float scale) noexcept
{
    performForward (data);

    const auto half = size / 2;

    // Scaled before squaring, so a transform near the float range overflows no sooner than its
    // magnitude times the scale does.
    const auto dc = data[0] * scale;
    const auto nyquist = data[1] * scale;

    // DC and Nyquist sit packed in data[0] and data[1], so the loop covers k = 1 .. N/2 - 1; for N
    // = 1024, powers needs 513 entries.
    for (int k = 1; k < half; ++k)
    {
        const auto re = data[2 * k] * scale;
        const auto im = data[2 * k + 1] * scale;
        powers[k] = re * re + im * im;
    }

    powers[0] = dc * dc;
    powers[half] = nyquist * nyquist;
}
