#pragma once

#include "core/SpectrumAnalyser.h"
#include "editor/ControlStrip.h"
#include "editor/StripRows.h"
#include "editor/VantorLookAndFeel.h"

#include <array>
#include <functional>
#include <vector>

/** A genre's typical tonal range, from mixes of that genre: the 10th, 50th and 90th
    percentile of each third-octave band's level relative to the track's total energy (dB). A band
    without a value holds NaN and is never drawn. */
struct GenreReference
{
    static constexpr int numBands = 31;  // third-octave bands from 20 Hz to 20 kHz

    const char* id;
    const char* displayName;
    int referenceCount;
    float low[numBands];
    float mid[numBands];
    float high[numBands];
};

/** The genre references, in the order of the analyser's genre index (0 to 4). */
extern const std::array<GenreReference, 5> genreReferences;

/** Index of the table entry closest to x; a tie goes to the lower index, a NaN x to index 0. */
int nearestIndex (const float* table, int length, float x);

//==============================================================================
/** The control strip of the "Spectrum" tab: chips for resolution, speed, smoothing, slope and
    range, the PEAK chip, the genre reference list and FREEZE. Every control writes one setting of
    the spectrum analyser; a new strip reads them back for its initial selections. Message thread. */
class SpectrumControls : public juce::Component,
                         public ControlStrip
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

    struct ChipGroup
    {
        juce::String label;
        juce::OwnedArray<juce::TextButton> chips;
        int selected = 0;
        std::function<void (int)> onSelect;
        juce::Rectangle<int> labelBounds;
    };

    explicit SpectrumControls (SpectrumAnalyser* analyserToControl);
    ~SpectrumControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The click of a chip: selects it, renames the group's chips and calls the group's onSelect. */
    void selectChip (ChipGroup& group, int index);

    /** Shows the analyser's saved settings wherever they changed under the strip (a state the host
        restored with the window open), as a newly built strip would show them. Writes nothing to
        the analyser, and repaints only what changed. The editor's timer calls it. */
    void followSettings();

    const juce::OwnedArray<ChipGroup>& getGroups() const noexcept { return groups; }
    juce::TextButton& getPeakButton() noexcept { return peakButton; }
    juce::ComboBox& getGenreBox() noexcept { return genreBox; }
    juce::TextButton& getFreezeButton() noexcept { return freezeButton; }
    bool isFrozen() const noexcept { return frozen; }
    juce::Rectangle<int> getRefLabelBounds() const noexcept { return refLabelBounds; }

    //==============================================================================
    static constexpr int numGenreItems = 6;  // "Off" and the five genres

    /** The combo-box id that shows a genre index: "Off" (id 1) for -1, the genres from id 2. An
        index that no item stands for (a saved state can hold any) gives 0, which shows no item. */
    static int genreComboId (int genreIndex) noexcept;

    struct GroupWidths
    {
        int labelWidth = 0;
        std::vector<int> chipWidths;
    };

    struct StripLayout
    {
        struct Group
        {
            juce::Rectangle<int> label;
            std::vector<juce::Rectangle<int>> chips;
        };

        std::vector<Group> groups;
        juce::Rectangle<int> peak, refLabel, genreBox, freeze;
        int rows = 1;
    };

    /** One row left to right when the strip is at least oneRowWidth wide and a full strip high;
        otherwise the groups, PEAK, the genre list and FREEZE wrap into rows, each group kept whole,
        so no control loses width. Beyond maxRows the labels and then the last units are left out
        (empty rectangles). */
    static StripLayout layoutStrip (int width, int height, const std::vector<GroupWidths>& groupWidths,
                                    int maxRows = StripRows::noRowLimit);

    /** The width that holds every piece of the one-row layout. */
    static int oneRowWidth (const std::vector<GroupWidths>& groupWidths);

    int getHeightForWidth (int width, int maxHeight) const override;

    static int labelWidthFor (const juce::String& label);
    static int chipWidthFor (const juce::String& text);

    /** The widths of this strip's groups, as its texts measure. */
    std::vector<GroupWidths> measureGroups() const;

private:
    void addChipGroup (const juce::String& label, const juce::StringArray& options, int selected,
                       std::function<void (int)> onSelect);
    void nameChips (ChipGroup& group);
    void updatePeakChip();

    /** The chip that RES, SPEED, SMOOTH, SLOPE and RANGE select for the analyser's settings. */
    std::array<int, 5> selectionsInEffect() const;

    void selectResolution (int index);
    void selectSpeed (int index);
    void selectSmoothing (int index);
    void selectSlope (int index);
    void selectRange (int index);
    void togglePeakHold();
    void selectGenre();
    void toggleFreeze();

    SpectrumAnalyser* analyser;
    ChipLookAndFeel chipLookAndFeel;
    juce::OwnedArray<ChipGroup> groups;
    juce::TextButton peakButton;
    juce::ComboBox genreBox;
    juce::TextButton freezeButton;
    bool frozen = false;
    juce::Rectangle<int> refLabelBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumControls)
};
