#pragma once

#include "editor/VantorLookAndFeel.h"

/** The control strip of the "Spectrum" tab. */
class SpectrumControls : public juce::Component
{
public:
    /** The chips' look: monospaced text, light on unselected ("sec_") chips, dark on selected ones. */
    class ChipLookAndFeel : public VantorLookAndFeel
    {
    public:
        ChipLookAndFeel() = default;

        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };
};
