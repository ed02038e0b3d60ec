/*
 * Controls for a spectrum analyser, laid out as a strip. The constructor builds five chip groups
 * (resolution, speed, smoothing, slope, range), a PEAK chip, a genre reference list and a FREEZE
 * chip. Each choice is written straight into the analyser's atomic settings. followSettings reads
 * those settings back and maps each one to the nearest chip through the tables below. A chip shows
 * as selected or not only through its name, which the chip look-and-feel reads when it paints.
 * resized places everything on one row when the row fits, and otherwise wraps the groups through
 * StripRows, keeping each group whole.
 */
#include "editor/SpectrumControls.h"

#include "editor/StripRows.h"

#include <cmath>
#include <limits>

namespace
{
    // A quiet NaN, used as the last entry of every reference curve below.
    constexpr float missing = std::numeric_limits<float>::quiet_NaN();

    // The chip tables. Each is indexed by a chip's position in its group, so a table's length must
    // equal its group's chip count: four for SMOOTH, three for SLOPE and three for RANGE.
    constexpr float smoothingOctaves[] { 0.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f };
    constexpr float slopesDbPerOctave[] { 0.0f, 3.0f, 4.5f };
    constexpr float rangesDb[] { 60.0f, 90.0f, 120.0f };

    // Pixel sizes for the strip. margin is the left inset before the first group; the gaps follow
    // each chip, each group, PEAK and the genre box.
    constexpr int margin = 2;
    constexpr int controlTop = 10;       // controls stand 10 px in from the strip's top and bottom
    constexpr int chipGap = 2;
    constexpr int groupGap = 12;
    constexpr int peakWidth = 46;
    constexpr int refLabelWidth = 24;
    constexpr int genreBoxWidth = 124;
    constexpr int genreBoxGap = 8;
    constexpr int freezeWidth = 60;
    constexpr int minChipWidth = 30;

    // A chip whose name starts with this (case ignored) is drawn as unselected by ChipLookAndFeel.
    const juce::String secondaryPrefix { "sec_" };

    juce::Font groupLabelFont() { return monoFont (9.5f); }
    juce::Font chipFont()       { return monoFont (10.5f); }
}

// Five genres, each with an id, a display name, a count and three curves labelled by percentile.
// Every curve ends in missing. A genre's position here is the index the analyser's refGenre holds,
// and its combo id is that index plus 2.
const std::array<GenreReference, 5> genreReferences { {
    GenreReference { "organic_house", "Organic House", 54,
        // 10th percentile
        { -47.384f, -41.496f, -35.553f, -13.826f, -8.438f, -10.797f, -13.908f, -16.045f, -18.592f, -19.471f,
            -19.404f, -20.34f, -19.533f, -19.262f, -20.728f, -20.778f, -21.938f, -23.622f, -24.221f, -24.333f,
            -25.754f, -26.29f, -28.008f, -27.572f, -26.607f, -25.921f, -25.754f, -25.818f, -29.135f, -35.183f, missing },
        // median
        { -42.861f, -36.712f, -27.515f, -9.948f, -5.954f, -8.688f, -11.594f, -13.102f, -14.824f, -16.286f,
            -17.023f, -16.316f, -16.251f, -15.796f, -16.13f, -17.052f, -18.343f, -19.034f, -19.616f, -21.041f,
            -21.625f, -22.866f, -23.86f, -23.466f, -23.099f, -22.513f, -21.858f, -22.222f, -24.091f, -28.685f, missing },
        // 90th percentile
        { -33.9f, -27.397f, -19.763f, -6.321f, -4.741f, -6.496f, -8.093f, -10.547f, -12.788f, -12.96f,
            -13.376f, -13.137f, -13.016f, -12.438f, -13.321f, -12.851f, -14.3f, -15.193f, -15.995f, -17.618f,
            -18.93f, -19.713f, -20.752f, -20.827f, -20.112f, -19.291f, -18.88f, -18.568f, -20.624f, -24.219f, missing } },
    GenreReference { "house", "House", 50,
        // 10th percentile
        { -44.276f, -40.873f, -36.018f, -18.621f, -10.04f, -10.954f, -14.183f, -14.773f, -15.013f, -15.945f,
            -18.65f, -19.906f, -21.113f, -22.287f, -22.228f, -22.73f, -22.846f, -22.56f, -23.34f, -23.764f,
            -24.509f, -24.866f, -24.469f, -24.549f, -24.943f, -23.589f, -23.222f, -25.282f, -30.652f, -39.215f, missing },
        // median
        { -39.141f, -33.635f, -25.999f, -13.069f, -6.958f, -8.026f, -10.944f, -12.558f, -12.226f, -13.747f,
            -14.938f, -16.302f, -17.816f, -18.678f, -17.895f, -18.084f, -18.224f, -18.297f, -18.845f, -19.245f,
            -19.994f, -20.456f, -20.677f, -20.546f, -20.524f, -19.818f, -20.739f, -21.648f, -24.957f, -31.791f, missing },
        // 90th percentile
        { -29.984f, -22.511f, -18.89f, -8.886f, -5.248f, -5.771f, -8.728f, -9.457f, -9.277f, -10.534f,
            -12.006f, -13.481f, -14.5f, -15.373f, -14.634f, -15.073f, -15.097f, -14.837f, -15.421f, -16.504f,
            -17.535f, -17.362f, -17.569f, -17.415f, -18.268f, -17.119f, -17.458f, -18.528f, -20.439f, -27.301f, missing } },
    GenreReference { "tech_house", "Tech House", 52,
        // 10th percentile
        { -44.626f, -41.868f, -37.158f, -21.037f, -11.303f, -10.453f, -12.522f, -14.457f, -15.437f, -16.452f,
            -18.623f, -19.843f, -22.459f, -23.079f, -22.39f, -22.936f, -23.258f, -23.487f, -23.854f, -24.106f,
            -25.768f, -25.903f, -25.438f, -24.752f, -24.901f, -24.438f, -24.94f, -26.466f, -30.362f, -36.485f, missing },
        // median
        { -39.343f, -35.254f, -25.577f, -12.559f, -7.175f, -7.88f, -10.24f, -12.213f, -12.745f, -13.581f,
            -14.524f, -16.835f, -18.521f, -18.284f, -19.289f, -19.517f, -20.767f, -20.957f, -20.509f, -20.999f,
            -21.438f, -21.645f, -21.792f, -22.075f, -21.935f, -20.907f, -21.465f, -22.616f, -25.19f, -31.854f, missing },
        // 90th percentile
        { -27.892f, -22.052f, -17.515f, -6.933f, -4.484f, -5.627f, -7.87f, -9.106f, -9.669f, -10.248f,
            -12.25f, -13.685f, -14.506f, -14.815f, -16.578f, -15.766f, -16.943f, -17.393f, -18.004f, -18.037f,
            -18.417f, -18.741f, -19.328f, -19.177f, -18.72f, -18.001f, -18.23f, -18.82f, -20.773f, -27.461f, missing } },
    GenreReference { "melodic_techno", "Melodic Techno", 54,
        // 10th percentile
        { -45.329f, -40.022f, -34.654f, -15.002f, -9.151f, -13.735f, -14.068f, -15.375f, -15.863f, -16.35f,
            -18.721f, -19.937f, -19.009f, -19.378f, -20.649f, -20.994f, -20.946f, -21.938f, -21.639f, -23.232f,
            -24.333f, -25.149f, -26.314f, -26.484f, -26.609f, -26.214f, -27.224f, -29.38f, -30.784f, -36.359f, missing },
        // median
        { -37.843f, -32.433f, -24.126f, -10.053f, -6.901f, -8.639f, -11.711f, -12.749f, -13.579f, -14.325f,
            -15.75f, -16.431f, -16.243f, -16.968f, -17.1f, -17.508f, -18.242f, -18.137f, -19.144f, -20.508f,
            -21.482f, -22.698f, -23.021f, -23.611f, -23.194f, -22.596f, -22.678f, -23.726f, -25.797f, -31.283f, missing },
        // 90th percentile
        { -31.677f, -24.036f, -18.182f, -6.069f, -5.039f, -6.619f, -8.613f, -8.992f, -11.407f, -12.224f,
            -12.777f, -13.661f, -13.442f, -14.033f, -12.915f, -13.056f, -14.248f, -14.427f, -15.178f, -17.044f,
            -18.044f, -19.086f, -20.412f, -20.151f, -20.785f, -19.392f, -18.788f, -19.986f, -22.075f, -26.395f, missing } },
    GenreReference { "techno", "Techno", 52,
        // 10th percentile
        { -45.08f, -40.206f, -34.208f, -19.074f, -9.66f, -10.14f, -12.876f, -13.683f, -14.275f, -16.17f,
            -17.418f, -21.025f, -22.949f, -23.924f, -25.44f, -25.839f, -28.944f, -27.953f, -28.189f, -29.733f,
            -29.184f, -30.922f, -29.487f, -28.676f, -28.032f, -26.681f, -26.369f, -29.696f, -33.614f, -41.587f, missing },
        // median
        { -36.45f, -32.166f, -28.258f, -11.628f, -6.404f, -7.86f, -11.207f, -11.417f, -12.78f, -14.058f,
            -15.675f, -17.726f, -19.313f, -18.895f, -19.998f, -19.378f, -20.064f, -20.748f, -19.919f, -20.968f,
            -21.487f, -22.105f, -22.673f, -22.47f, -22.222f, -21.718f, -22.423f, -23.692f, -26.995f, -33.337f, missing },
        // 90th percentile
        { -28.553f, -23.657f, -16.793f, -7.896f, -3.777f, -5.356f, -8.678f, -8.92f, -9.615f, -11.892f,
            -12.384f, -14.794f, -16.377f, -15.542f, -16.423f, -16.677f, -16.669f, -16.509f, -16.349f, -16.566f,
            -17.829f, -17.983f, -18.754f, -18.543f, -18.998f, -18.783f, -18.472f, -20.156f, -22.319f, -26.849f, missing } }
} };

// Gives the index of the entry closest to x. Because the comparison is strict, a tie goes to the
// earlier entry. A NaN x or an empty table gives 0. Example: a smoothing of 0.1 is 0.1, 0.0167,
// 0.0667 and 0.233 away from the four entries, which gives index 1 (1/12).
int nearestIndex (const float* table, int length, float x)
{
    // In double: for an x far from every entry, float distances to neighbouring entries round to a tie.
    int best = 0;
    auto bestDistance = std::numeric_limits<double>::infinity();

    for (int i = 0; i < length; ++i)
    {
        const auto distance = std::abs ((double) table[i] - (double) x);

        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    return best;
}

//==============================================================================
void SpectrumControls::ChipLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Unselected chips get Palette::text and selected ones Palette::background. The state comes
    // only from the name, so nameChips must rename a chip when its selection changes.
    const auto isUnselected = button.getName().startsWithIgnoreCase (secondaryPrefix);
    drawFittedButtonText (g, button, chipFont(), isUnselected ? Palette::text : Palette::background);
}

//==============================================================================
SpectrumControls::SpectrumControls (SpectrumAnalyser* analyserToControl)
    : analyser (analyserToControl)
{
    // Every method dereferences analyser, so it must not be null and must outlive this strip.
    jassert (analyser != nullptr);

    // The chips start from the analyser's stored settings. The groups must be added in the order
    // of selectionsInEffect's array (RES, SPEED, SMOOTH, SLOPE, RANGE), because followSettings
    // pairs groups[i] with selections[i].
    const auto selections = selectionsInEffect();

    addChipGroup ("RES", { "LOW", "MED", "HIGH" }, selections[0], [this] (int index) { selectResolution (index); });

    const juce::StringArray resolutionTips { "Fast, coarse lows (FFT 1024)", "Balanced (FFT 2048)",
                                             "Most detail in the lows, slower to react (FFT 4096)" };
    // getLast() is the RES group just added, whose three chips match the three tips.
    for (int i = 0; i < resolutionTips.size(); ++i)
        groups.getLast()->chips[i]->setTooltip (resolutionTips[i]);

    addChipGroup ("SPEED", { "FAST", "MED", "SLOW" }, selections[1], [this] (int index) { selectSpeed (index); });
    addChipGroup ("SMOOTH", { "OFF", "1/12", "1/6", "1/3" }, selections[2], [this] (int index) { selectSmoothing (index); });
    addChipGroup ("SLOPE", { "0", "3", "4.5" }, selections[3], [this] (int index) { selectSlope (index); });

    // The SLOPE group, the last one added, shares a single tooltip across its chips.
    for (auto* chip : groups.getLast()->chips)
        chip->setTooltip ("dB per octave around 1 kHz. 4.5 makes a balanced mix look flat.");

    addChipGroup ("RANGE", { "60", "90", "120" }, selections[4], [this] (int index) { selectRange (index); });

    peakButton.setButtonText ("PEAK");
    // The chip's state lives in the analyser's peakHold and shows through its name, not through
    // the button's toggle state.
    peakButton.setClickingTogglesState (false);
    peakButton.setLookAndFeel (&chipLookAndFeel);
    peakButton.setTooltip ("Peak hold: a thin line at each frequency's recent maximum");
    peakButton.onClick = [this] { togglePeakHold(); };
    updatePeakChip();
    addAndMakeVisible (peakButton);

    // Id 1 is Off and genre i gets id i + 2: a ComboBox treats id 0 as no selection, so ids must
    // start above it.
    genreBox.addItem ("Off", 1);

    for (int i = 0; i < (int) genreReferences.size(); ++i)
        genreBox.addItem (genreReferences[(size_t) i].displayName, i + 2);

    // This is set without a notification and before onChange exists, so building the list writes
    // nothing back to the analyser.
    genreBox.setSelectedId (genreComboId (analyser->refGenre.load()), juce::dontSendNotification);
    genreBox.setTooltip ("Overlay the tonal range of reference tracks in this genre");
    genreBox.onChange = [this] { selectGenre(); };
    addAndMakeVisible (genreBox);

    freezeButton.setButtonText ("FREEZE");
    // FREEZE starts named as unselected, to match frozen being false.
    freezeButton.setName (chipName ("FREEZE", false));
    freezeButton.setClickingTogglesState (false);
    freezeButton.setLookAndFeel (&chipLookAndFeel);
    freezeButton.setTooltip ("Keep the current curve as a dotted line to compare before/after a change");
    freezeButton.onClick = [this] { toggleFreeze(); };
    addAndMakeVisible (freezeButton);
}

// Clears every button's look-and-feel pointer, so that no button still refers to chipLookAndFeel
// when that member is destroyed.
SpectrumControls::~SpectrumControls()
{
    freezeButton.setLookAndFeel (nullptr);
    peakButton.setLookAndFeel (nullptr);

    for (auto* group : groups)
        for (auto* chip : group->chips)
            chip->setLookAndFeel (nullptr);
}

//==============================================================================
void SpectrumControls::addChipGroup (const juce::String& label, const juce::StringArray& options, int selected,
                                     std::function<void (int)> onSelect)
{
    // The chips' click lambdas capture this raw pointer, so the group must live as long as its
    // chips.
    auto* group = groups.add (new ChipGroup());
    group->label = label;
    group->onSelect = std::move (onSelect);

    for (int i = 0; i < options.size(); ++i)
    {
        auto* chip = group->chips.add (new juce::TextButton (options[i]));
        chip->setName (options[i]);
        chip->setClickingTogglesState (false);
        chip->setLookAndFeel (&chipLookAndFeel);
        chip->onClick = [this, group, i] { selectChip (*group, i); };
        addAndMakeVisible (chip);
    }

    // Clamps the starting choice into 0..n-1; with no options it is 0. Example: 7 with three
    // options becomes 2.
    group->selected = juce::jlimit (0, std::max (0, options.size() - 1), selected);
    nameChips (*group);
}

void SpectrumControls::nameChips (ChipGroup& group)
{
    // Each chip's name is rebuilt from its text and from whether it is the selected one. The
    // repaint is needed because the name alone decides how the chip draws.
    for (int i = 0; i < group.chips.size(); ++i)
    {
        auto* chip = group.chips[i];
        chip->setName (chipName (chip->getButtonText(), i == group.selected));
        chip->repaint();
    }
}

void SpectrumControls::selectChip (ChipGroup& group, int index)
{
    // Clicks carry their chip's own index, so this only filters indices that no chip has.
    if (! juce::isPositiveAndBelow (index, group.chips.size()))
        return;

    group.selected = index;
    nameChips (group);

    // The callback runs after the chips are renamed, so the strip already shows the new choice
    // when the analyser is told.
    if (group.onSelect)
        group.onSelect (index);
}

std::array<int, 5> SpectrumControls::selectionsInEffect() const
{
    // The resolution index is the clamped order minus minOrder, and speed is clamped to 0..2. The
    // other three take the nearest table entry. Range uses the negated floor: a minDb of -100 is
    // 10 from 90 and 20 from 120, so it picks index 1, "90".
    return { juce::jlimit (SpectrumAnalyser::minOrder, SpectrumAnalyser::maxOrder, analyser->requestedOrder.load())
                 - SpectrumAnalyser::minOrder,
             juce::jlimit (0, 2, analyser->speed.load()),
             nearestIndex (smoothingOctaves, (int) std::size (smoothingOctaves), analyser->smoothing.load()),
             nearestIndex (slopesDbPerOctave, (int) std::size (slopesDbPerOctave), analyser->slope.load()),
             nearestIndex (rangesDb, (int) std::size (rangesDb), -analyser->minDb.load()) };
}

// Brings the chips in line with settings changed outside this strip. Only groups whose index
// differs are renamed and repainted.
void SpectrumControls::followSettings()
{
    const auto selections = selectionsInEffect();

    for (int i = 0; i < groups.size(); ++i)
    {
        auto& group = *groups[i];

        if (group.selected != selections[(size_t) i])
        {
            group.selected = selections[(size_t) i];
            nameChips (group);
        }
    }

    // Compares the name the chip should have with the one it has, so an unchanged peak state
    // repaints nothing.
    if (peakButton.getName() != chipName ("PEAK", analyser->peakHold.load()))
        updatePeakChip();

    // Compares before it changes anything, so the same id again repaints nothing.
    genreBox.setSelectedId (genreComboId (analyser->refGenre.load()), juce::dontSendNotification);
}

void SpectrumControls::updatePeakChip()
{
    peakButton.setName (chipName ("PEAK", analyser->peakHold.load()));
    peakButton.repaint();
}

//==============================================================================
void SpectrumControls::selectResolution (int index)
{
    // RES chip i requests order minOrder + i.
    analyser->setRequestedOrder (index + SpectrumAnalyser::minOrder);
    repaint();
}

void SpectrumControls::selectSpeed (int index)
{
    analyser->speed.store (index);
}

void SpectrumControls::selectSmoothing (int index)
{
    // The index comes from a SMOOTH chip's position, which is within the table's four entries.
    analyser->smoothing.store (std::max (smoothingOctaves[index], 0.0f));
}

void SpectrumControls::selectSlope (int index)
{
    analyser->slope.store (slopesDbPerOctave[index]);
}

void SpectrumControls::selectRange (int index)
{
    // A range of R dB shows from -R up to 0 dB. Example: "90" stores a minDb of -90 and a maxDb of
    // 0.
    analyser->minDb.store (-rangesDb[index]);
    analyser->maxDb.store (0.0f);
}

void SpectrumControls::togglePeakHold()
{
    // Two operations, not one read-modify-write: only this strip and the saved state write it.
    analyser->peakHold.store (! analyser->peakHold.load());
    updatePeakChip();
}

void SpectrumControls::selectGenre()
{
    // Undoes genreComboId: Off (id 1) stores -1, and genre i (id i + 2) stores i.
    analyser->refGenre.store (genreBox.getSelectedId() - 2);
}

void SpectrumControls::toggleFreeze()
{
    // frozen is kept only here, not read back from the analyser, so followSettings never changes
    // FREEZE.
    frozen = ! frozen;
    // Stores 1 when freezing and 2 when clearing.
    analyser->freezeCommand.store (frozen ? 1 : 2);

    // While frozen the chip reads CLEAR and is named as selected.
    const juce::String text { frozen ? "CLEAR" : "FREEZE" };
    freezeButton.setButtonText (text);
    freezeButton.setName (chipName (text, frozen));
    freezeButton.repaint();
}

// Accepts -1 (Off) up to numGenreItems - 2 and returns index + 2. Example: -1 gives 1 and 0 gives
// 2. Anything else gives 0, which leaves the list with nothing selected.
int SpectrumControls::genreComboId (int genreIndex) noexcept
{
    // Compared before adding, so an index near the integer limit cannot overflow.
    if (genreIndex < -1 || genreIndex > numGenreItems - 2)
        return 0;

    return genreIndex + 2;
}

//==============================================================================
int SpectrumControls::labelWidthFor (const juce::String& label)
{
    // The label's text width is rounded up, plus 6 px of padding.
    return (int) std::ceil (textWidth (groupLabelFont(), label)) + 6;
}

int SpectrumControls::chipWidthFor (const juce::String& text)
{
    // The text width is rounded up, plus 12 px, but never under 30. Example: a text 22.1 px wide
    // gives 35; one 17.3 px wide gives 30.
    return std::max ((int) std::ceil (textWidth (chipFont(), text)) + 12, minChipWidth);
}

namespace
{
    // Cuts the pieces from the left in the same order and with the same gaps that oneRowWidth adds
    // up, so a width of at least oneRowWidth fits them all. Labels keep the full height. Controls
    // stand controlTop in from the top and bottom, and their height is 0 in a strip under 20 px.
    SpectrumControls::StripLayout layoutOneRow (int width, int height, const std::vector<SpectrumControls::GroupWidths>& groupWidths)
    {
        SpectrumControls::StripLayout layout;
        auto area = juce::Rectangle<int> (0, 0, std::max (0, width), std::max (0, height));
        const auto controlHeight = std::max (height - 2 * controlTop, 0);

        auto cut = [&] (int amount) { return area.removeFromLeft (amount); };
        auto place = [&] (int amount) { return cut (amount).withY (controlTop).withHeight (controlHeight); };

        cut (margin);

        for (const auto& widths : groupWidths)
        {
            SpectrumControls::StripLayout::Group group;
            group.label = cut (widths.labelWidth);

            for (const auto chipWidth : widths.chipWidths)
            {
                group.chips.push_back (place (chipWidth));
                cut (chipGap);
            }

            cut (groupGap);
            layout.groups.push_back (std::move (group));
        }

        layout.peak = place (peakWidth);
        cut (groupGap);
        layout.refLabel = cut (refLabelWidth);
        layout.genreBox = place (genreBoxWidth);
        cut (genreBoxGap);
        layout.freeze = place (freezeWidth);
        return layout;
    }

    // The one-row pieces and gaps, with each group, PEAK, the genre list and FREEZE kept whole.
    SpectrumControls::StripLayout layoutWrapped (int width, const std::vector<SpectrumControls::GroupWidths>& groupWidths,
                                                 int maxRows)
    {
        // One unit per group, its label followed by its chips. The last chip's gap also takes
        // groupGap. The REF label and the genre box share a unit, so the label always stays with
        // its list.
        std::vector<StripRows::Unit> units;

        for (const auto& widths : groupWidths)
        {
            StripRows::Unit unit { { widths.labelWidth, 0, false, true } };

            for (const auto chipWidth : widths.chipWidths)
                unit.push_back ({ chipWidth, chipGap });

            unit.back().gapAfter += groupGap;
            units.push_back (std::move (unit));
        }

        units.push_back ({ { peakWidth, groupGap } });
        units.push_back ({ { refLabelWidth, 0, false, true }, { genreBoxWidth, genreBoxGap } });
        units.push_back ({ { freezeWidth, 0 } });

        // The flow runs within the width less the margin, and every non-empty cell is then moved
        // right by the margin. Empty cells stay as they are.
        const auto flow = StripRows::flow (width - margin, units, maxRows);
        const auto cell = [&] (size_t unit, size_t piece)
        {
            const auto c = flow.cells[unit][piece];
            return c.isEmpty() ? c : c.translated (margin, 0);
        };

        SpectrumControls::StripLayout layout;
        layout.rows = flow.rows;

        for (size_t g = 0; g < groupWidths.size(); ++g)
        {
            SpectrumControls::StripLayout::Group group;
            group.label = cell (g, 0);

            for (size_t i = 0; i < groupWidths[g].chipWidths.size(); ++i)
                group.chips.push_back (StripRows::control (cell (g, i + 1)));

            layout.groups.push_back (std::move (group));
        }

        // The units were pushed as the n groups, then PEAK, then REF with the genre box, then
        // FREEZE, so those three are units n, n + 1 and n + 2.
        const auto n = groupWidths.size();
        layout.peak = StripRows::control (cell (n, 0));
        layout.refLabel = cell (n + 1, 0);
        layout.genreBox = StripRows::control (cell (n + 1, 1));
        layout.freeze = StripRows::control (cell (n + 2, 0));
        return layout;
    }
}

// Adds up what layoutOneRow cuts. Example: one group with a 30 px label and three 30 px chips
// gives 2 + 42 + 96 = 140; the fixed pieces add 274, for 414.
int SpectrumControls::oneRowWidth (const std::vector<GroupWidths>& groupWidths)
{
    auto width = margin;

    for (const auto& widths : groupWidths)
    {
        width += widths.labelWidth + groupGap;

        for (const auto chipWidth : widths.chipWidths)
            width += chipWidth + chipGap;
    }

    return width + peakWidth + groupGap + refLabelWidth + genreBoxWidth + genreBoxGap + freezeWidth;
}

SpectrumControls::StripLayout SpectrumControls::layoutStrip (int width, int height, const std::vector<GroupWidths>& groupWidths,
                                                             int maxRows)
{
    // One row needs both the whole width and a full row's height. Otherwise the strip wraps.
    if (width >= oneRowWidth (groupWidths) && height >= StripRows::oneRowHeight)
        return layoutOneRow (width, height, groupWidths);

    return layoutWrapped (width, groupWidths, maxRows);
}

std::vector<SpectrumControls::GroupWidths> SpectrumControls::measureGroups() const
{
    std::vector<GroupWidths> widths;

    for (auto* group : groups)
    {
        GroupWidths w { labelWidthFor (group->label), {} };

        for (auto* chip : group->chips)
            w.chipWidths.push_back (chipWidthFor (chip->getButtonText()));

        widths.push_back (std::move (w));
    }

    return widths;
}

int SpectrumControls::getHeightForWidth (int width, int maxHeight) const
{
    // The layout uses a single row's height, so that whether it fits on one row depends on the
    // width alone. The rows it yields are then measured within maxHeight.
    return StripRows::heightWithin (layoutStrip (width, StripRows::oneRowHeight, measureGroups()).rows, maxHeight);
}

void SpectrumControls::resized()
{
    // The rows are limited to as many as the current height holds.
    const auto layout = layoutStrip (getWidth(), getHeight(), measureGroups(), StripRows::rowsWithin (getHeight()));

    // layout.groups lines up with groups, because measureGroups walked the same groups in the same
    // order.
    for (int g = 0; g < groups.size(); ++g)
    {
        auto* group = groups[g];
        group->labelBounds = layout.groups[(size_t) g].label;

        for (int i = 0; i < group->chips.size(); ++i)
            group->chips[i]->setBounds (layout.groups[(size_t) g].chips[(size_t) i]);
    }

    peakButton.setBounds (layout.peak);
    refLabelBounds = layout.refLabel;
    genreBox.setBounds (layout.genreBox);
    freezeButton.setBounds (layout.freeze);
}

void SpectrumControls::paint (juce::Graphics& g)
{
    // Only the texts are painted here; the chips, PEAK, FREEZE and the list draw themselves. A
    // text too wide for its bounds is cut short with an ellipsis.
    g.setFont (groupLabelFont());
    g.setColour (Palette::textMuted);

    for (auto* group : groups)
        g.drawText (group->label, group->labelBounds, juce::Justification::centredLeft, true);

    g.drawText ("REF", refLabelBounds, juce::Justification::centredLeft, true);
}
