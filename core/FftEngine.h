#pragma once

#include <cstddef>
#include <memory>

struct PFFFT_Setup;

/** Forward real-input FFT of one power-of-two length, and the bin powers the spectrum analyser reads.

    Runs PFFFT's SSE kernels. The constructor allocates the twiddles and a work area; transforms
    neither allocate nor lock, so they run on the audio thread.
*/
class FftEngine
{
public:
    /** Host thread: prepares a transform of 2^order points (order 5 to 16). Allocates. */
    explicit FftEngine (int order);
    ~FftEngine();

    FftEngine (const FftEngine&) = delete;
    FftEngine& operator= (const FftEngine&) = delete;

    int getSize() const noexcept { return size; }

    /** Transforms getSize() real samples in place. data must be 16-byte aligned. Afterwards data[0]
        holds X[0], data[1] holds X[N/2] (both real) and data[2k], data[2k + 1] the real and imaginary
        parts of X[k] for 0 < k < N/2; unscaled, as a DFT with e^(-i...) kernel. */
    void performForward (float* data) noexcept;

    /** Transforms data in place (as performForward) and writes (|X[k]| * scale)^2 into powers[k]
        for k = 0 .. N/2 inclusive. */
    void computeBinPowers (float* data, float* powers, float scale) noexcept;

    static constexpr std::size_t requiredAlignment = 16;

private:
    struct SetupDeleter { void operator() (PFFFT_Setup*) const noexcept; };
    struct WorkDeleter { void operator() (float*) const noexcept; };

    int size;
    std::unique_ptr<PFFFT_Setup, SetupDeleter> setup;
    std::unique_ptr<float, WorkDeleter> work;
};
