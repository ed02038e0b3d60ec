#pragma once

#include <juce_dsp/juce_dsp.h>

/** A second-order section in transposed direct form II, stepped inline on the audio thread.

    The step is juce::dsp::IIR::Filter<float>::processSample operand for operand (same products,
    same order of the sums, no denormal snapping), so a filter moved from JUCE's class to this one
    gives bit-identical output; without the out-of-line call and the order check per sample it
    costs a fraction, and it can run in lanes that the compiler vectorises.
*/
struct Biquad
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;  // normalised: a0 = 1
    float z1 = 0.0f, z2 = 0.0f;

    /** Takes the raw coefficients of a second-order design; the state starts at rest. */
    static Biquad fromCoefficients (const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept
    {
        jassert (coefficients.getFilterOrder() == 2);
        const auto* c = coefficients.getRawCoefficients();
        return { c[0], c[1], c[2], c[3], c[4] };
    }

    /** One step on coefficients and state held elsewhere, e.g. in lanes of arrays. */
    static inline float step (float x, float gain0, float gain1, float gain2, float feedback1, float feedback2,
                              float& state1, float& state2) noexcept
    {
        const auto y = (gain0 * x) + state1;
        state1 = (gain1 * x) - (feedback1 * y) + state2;
        state2 = (gain2 * x) - (feedback2 * y);
        return y;
    }

    inline float process (float x) noexcept { return step (x, b0, b1, b2, a1, a2, z1, z2); }

    void reset() noexcept { z1 = z2 = 0.0f; }
};
