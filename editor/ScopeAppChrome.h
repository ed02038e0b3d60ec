#pragma once

#include "editor/CachedText.h"
#include "editor/LayerCache.h"
#include "editor/VantorLookAndFeel.h"

#include <functional>
#include <vector>

/** The frame that fills the editor: header with the readouts, tab bar, the selected tab's view,
    its control strip and a status bar with a hint and the maker's badge (a link). It owns none of
    the views it shows. Below 240 px of height only the tab bar and the view remain. Message thread. */
class ScopeAppChrome : public juce::Component
{
public:
    ScopeAppChrome();
    ~ScopeAppChrome() override;

    /** Registers a tab; the first one is selected at once. The view and controls stay owned by the
        caller. The view is made opaque: it must then fill its bounds with Palette::contentBackground
        before it draws, which is what the frame shows behind it. */
    void addTab (const juce::String& name, juce::Component* view, juce::Component* controls, bool isNew);

    /** Shows the tab's view and controls; an index out of range does nothing. */
    void selectTab (int index);
    int getSelectedTab() const noexcept { return selectedTab; }

    void setStatusText (const juce::String&);
    void setLoudnessText (const juce::String&);
    void setTruePeakText (const juce::String&);
    void setHintText (const juce::String&);

    juce::Rectangle<int> getContentBounds() const;
    juce::Rectangle<int> getControlStripBounds() const;

    std::function<void (int)> onTabSelected;
    std::function<void()> onLinkClicked;

    //==============================================================================
    // Layout, as pure functions of the chrome's size and contents.

    static constexpr int headerHeight = 46;
    static constexpr int tabBarHeight = 40;
    static constexpr int controlStripHeight = 52;
    static constexpr int statusBarHeight = 31;
    static constexpr int compactBelowHeight = 240;
    static constexpr int margin = 14;

    /** The least height the view keeps in the normal layout: a strip that needs more rows than the
        rest of the window spares shows fewer. At 240 px of height this leaves the view 95 px. */
    static constexpr int minContentHeight = 80;

    /** The most a control strip may take in a window of this height (0 in the compact layout). */
    static int stripHeightAllowed (int height) noexcept;

    static bool isCompact (int height) noexcept { return height < compactBelowHeight; }

    struct Bands
    {
        juce::Rectangle<int> header, tabBar, content, controlStrip, statusBar;
    };

    /** The five bands of a chrome of the given size (empty bands in the compact layout). A control
        strip that wraps its controls into more rows asks for more than the usual 52 px, one in a low
        window for less (see stripHeightAllowed); the content area gives it up or takes it. */
    static Bands layoutBands (int width, int height, int stripHeight = controlStripHeight);

    struct HeaderLayout
    {
        juce::Rectangle<float> truePeakBlock, loudnessBlock, logoSlot, wordSlot;
        float separatorX = 0.0f;
        juce::Rectangle<int> statusArea;  // empty when there is no status text
    };

    /** The header's blocks, from the right (readouts) and from the left (logo, word, status). */
    static HeaderLayout layoutHeader (juce::Rectangle<int> header, bool showTruePeak, bool showLoudness,
                                      float wordWidth, bool showStatus);

    struct TabMeasure
    {
        float labelWidth = 0.0f;
        bool isNew = false;
    };

    /** The tabs' rectangles in the tab bar, side by side from x = 8. */
    static std::vector<juce::Rectangle<int>> layoutTabs (const std::vector<TabMeasure>& tabs, bool compact);

    struct StatusBarLayout
    {
        juce::Rectangle<int> badge;     // also the link's hit area
        juce::Rectangle<int> hintArea;
        juce::Rectangle<int> badgeTextArea, arrowArea;
    };

    static StatusBarLayout layoutStatusBar (juce::Rectangle<int> statusBar, float badgeTextWidth);

    /** Width of a tracked word as drawTracked sets it: the characters and the spacing between them. */
    static float trackedWidth (const juce::Font& font, const juce::String& text, float tracking);

    /** The area the pulse timer repaints: the dot at the right end of the tab bar. */
    static juce::Rectangle<int> pulseArea (int width, int height);

    /** One 50 ms step of the pulse: a full cycle every 32 steps. */
    static float advancePulse (float phase) noexcept;

    /** The pulse dot's opacity for a phase in 0..1: 1 at mid-cycle, 0.5 at the ends. */
    static float pulseAlpha (float phase) noexcept;

    static const juce::String badgeText;

    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::String& getLoudnessText() const noexcept { return loudnessText; }
    const juce::String& getTruePeakText() const noexcept { return truePeakText; }
    const juce::String& getHintText() const noexcept { return hintText; }
    juce::Rectangle<int> getLinkArea() const noexcept { return linkArea; }
    int getHoveredTab() const noexcept { return hoveredTab; }
    bool isLinkHovered() const noexcept { return linkHovered; }
    float getPulsePhase() const noexcept { return pulsePhase; }

    /** The 50 ms pulse: tests stop it and tick it by hand. */
    juce::Timer& getPulseTimer() noexcept { return pulseTimer; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Passes the look-and-feel of a new parent on to the views and strips. */
    void parentHierarchyChanged() override;

private:
    struct Tab
    {
        juce::String name;
        juce::Component* view = nullptr;
        juce::Component* controls = nullptr;
        bool isNew = false;
        juce::Rectangle<int> bounds;
    };

    class PulseTimer : public juce::Timer
    {
    public:
        explicit PulseTimer (ScopeAppChrome& chromeToPulse) : owner (chromeToPulse) {}
        void timerCallback() override;

    private:
        ScopeAppChrome& owner;
    };

    void paintStaticLayer (juce::Graphics&);
    HeaderLayout currentHeaderLayout (juce::Rectangle<int> header) const;
    void drawReadouts (juce::Graphics&, juce::Rectangle<int> header);
    void drawPulseDot (juce::Graphics&, juce::Rectangle<int> tabBar);
    void setReadout (juce::String& readout, const juce::String& text);
    void drawHeader (juce::Graphics&, juce::Rectangle<int> area);
    void drawTabBar (juce::Graphics&, juce::Rectangle<int> area);
    void drawStatusBar (juce::Graphics&, juce::Rectangle<int> area);
    static void drawControlStripBand (juce::Graphics&, juce::Rectangle<int> strip);
    void drawGlowBar (juce::Graphics&, juce::Rectangle<float> slot);
    struct Readout
    {
        Readout (const char* labelToShow, juce::Colour colourOfValue) : label (labelToShow), valueColour (colourOfValue) {}

        const char* label;
        juce::Colour valueColour;
        float labelWidth = -1.0f;  // measured on first use
        CachedText labelText, valueText;
    };

    void drawReadout (juce::Graphics&, juce::Rectangle<float> block, Readout&, const juce::String& value);
    float productWordWidth() const;

    int tabIndexAt (juce::Point<int> position, bool highest) const;
    int selectedStripHeight() const;
    Bands currentBands() const;
    void repaintHeader();
    void stripChangedHeight();

    std::vector<Tab> tabs;
    int selectedTab = 0;
    int hoveredTab = -1;
    juce::String statusText, loudnessText, truePeakText, hintText;
    juce::Rectangle<int> linkArea;
    bool linkHovered = false;
    LayerCache staticLayer;  // everything but the readouts and the pulse dot
    Readout truePeakReadout { "TP", Palette::accentBright }, loudnessReadout { "LUFS-S", Palette::textBright };
    mutable float wordWidth = -1.0f;  // the product word's, measured on first use
    PulseTimer pulseTimer { *this };
    float pulsePhase = 0.0f;
    int stripHeight = controlStripHeight;              // the selected strip's, as of the last resized
    juce::LookAndFeel* lookAndFeelOfParts = nullptr;   // what the children last heard of

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeAppChrome)
};
