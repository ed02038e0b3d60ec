#include "editor/SpectrumControls.h"

void SpectrumControls::ChipLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto isUnselected = button.getName().startsWithIgnoreCase ("sec_");
    drawFittedButtonText (g, button, monoFont (10.5f), isUnselected ? Palette::text : Palette::background);
}
