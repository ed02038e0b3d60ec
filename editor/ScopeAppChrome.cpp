#include "editor/ScopeAppChrome.h"

namespace
{
    constexpr int firstTabX = 8;
    constexpr int tabPadding = 34;       // 16 px each side of the label, plus a little air
    constexpr int newBadgeExtra = 38;    // room for the "NEW" badge after the label
    constexpr int pulseAreaWidth = 60;

    const juce::Colour contentBackground { 0xff0a0a0du };
}

const juce::String ScopeAppChrome::badgeText { "Vantor - AI mixing assistant" };

//==============================================================================
ScopeAppChrome::ScopeAppChrome()
{
    pulseTimer.startTimer (50);
}

ScopeAppChrome::~ScopeAppChrome()
{
    pulseTimer.stopTimer();
}

//==============================================================================
ScopeAppChrome::Bands ScopeAppChrome::layoutBands (int width, int height)
{
    Bands bands;
    auto area = juce::Rectangle<int> (0, 0, std::max (0, width), std::max (0, height));
    const auto compact = isCompact (height);

    if (! compact)
        bands.header = area.removeFromTop (headerHeight);

    bands.tabBar = area.removeFromTop (tabBarHeight);

    if (! compact)
    {
        bands.statusBar = area.removeFromBottom (statusBarHeight);
        bands.controlStrip = area.removeFromBottom (controlStripHeight);
    }
    else
    {
        bands.controlStrip = area.withHeight (0).withY (area.getBottom());
    }

    bands.content = area;
    return bands;
}

std::vector<juce::Rectangle<int>> ScopeAppChrome::layoutTabs (const std::vector<TabMeasure>& measures, bool compact)
{
    std::vector<juce::Rectangle<int>> result;
    result.reserve (measures.size());
    auto x = firstTabX;
    const auto y = compact ? 0 : headerHeight;

    for (const auto& tab : measures)
    {
        const auto width = juce::roundToInt (tab.labelWidth) + tabPadding + (tab.isNew ? newBadgeExtra : 0);
        result.emplace_back (x, y, width, tabBarHeight);
        x += width;
    }

    return result;
}

juce::Rectangle<int> ScopeAppChrome::pulseArea (int width, int height)
{
    const auto bar = layoutBands (width, height).tabBar;
    return { bar.getRight() - pulseAreaWidth, bar.getY(), pulseAreaWidth, bar.getHeight() };
}

float ScopeAppChrome::pulseAlpha (float phase) noexcept
{
    const auto v = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
    return 0.5f + v / 2.0f;
}

//==============================================================================
juce::Rectangle<int> ScopeAppChrome::getContentBounds() const
{
    return layoutBands (getWidth(), getHeight()).content;
}

juce::Rectangle<int> ScopeAppChrome::getControlStripBounds() const
{
    return layoutBands (getWidth(), getHeight()).controlStrip;
}

void ScopeAppChrome::addTab (const juce::String& name, juce::Component* view, juce::Component* controls, bool isNew)
{
    tabs.push_back ({ name, view, controls, isNew, {} });

    if (view != nullptr)
        addChildComponent (view);

    if (controls != nullptr)
        addChildComponent (controls);

    if (tabs.size() == 1)
        selectTab (0);
    else
        resized();
}

void ScopeAppChrome::selectTab (int index)
{
    if (index < 0 || index >= (int) tabs.size())
        return;

    selectedTab = index;
    const auto compact = isCompact (getHeight());

    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        if (auto* view = tabs[(size_t) i].view)
            view->setVisible (i == index);

        if (auto* controls = tabs[(size_t) i].controls)
            controls->setVisible (i == index && ! compact);
    }

    resized();
    repaint();

    if (onTabSelected)
        onTabSelected (index);
}

void ScopeAppChrome::resized()
{
    const auto bands = layoutBands (getWidth(), getHeight());
    const auto compact = isCompact (getHeight());
    const auto controlArea = bands.controlStrip.reduced (margin, 0);

    std::vector<TabMeasure> measures;
    const auto font = labelFont (12.5f);

    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        auto& tab = tabs[(size_t) i];

        if (tab.view != nullptr)
            tab.view->setBounds (bands.content);

        if (tab.controls != nullptr)
        {
            tab.controls->setBounds (controlArea);
            tab.controls->setVisible (! compact && i == selectedTab);
        }

        measures.push_back ({ textWidth (font, tab.name), tab.isNew });
    }

    const auto rectangles = layoutTabs (measures, compact);

    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i].bounds = rectangles[i];
}

//==============================================================================
void ScopeAppChrome::setStatusText (const juce::String& text)
{
    statusText = text;
    repaintHeader();
}

void ScopeAppChrome::setLoudnessText (const juce::String& text)
{
    loudnessText = text;
    repaintHeader();
}

void ScopeAppChrome::setTruePeakText (const juce::String& text)
{
    truePeakText = text;
    repaintHeader();
}

void ScopeAppChrome::setHintText (const juce::String& text)
{
    hintText = text;
    repaint (0, getHeight() - statusBarHeight, getWidth(), statusBarHeight);
}

void ScopeAppChrome::repaintHeader()
{
    repaint (0, 0, getWidth(), headerHeight);
}

//==============================================================================
void ScopeAppChrome::paint (juce::Graphics& g)
{
    const auto bands = layoutBands (getWidth(), getHeight());

    if (! bands.header.isEmpty())
        drawHeader (g, bands.header);

    drawTabBar (g, bands.tabBar);

    if (! bands.statusBar.isEmpty())
        drawStatusBar (g, bands.statusBar);

    g.setColour (Palette::panel);
    g.fillRect (bands.controlStrip);
    g.setColour (Palette::surfaceRaised);
    g.drawHorizontalLine (bands.controlStrip.getY(), (float) bands.controlStrip.getX(), (float) bands.controlStrip.getRight());

    g.setColour (contentBackground);
    g.fillRect (bands.content);
}

void ScopeAppChrome::drawHeader (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (Palette::surface);
    g.fillRect (area);
}

void ScopeAppChrome::drawTabBar (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (Palette::panel);
    g.fillRect (area);
}

void ScopeAppChrome::drawStatusBar (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colour (0xff0d0d10u));
    g.fillRect (area);
}

void ScopeAppChrome::drawGlowBar (juce::Graphics&, juce::Rectangle<float>) {}

void ScopeAppChrome::drawReadout (juce::Graphics&, juce::Rectangle<float>, const juce::String&,
                                  const juce::String&, juce::Colour) {}

//==============================================================================
int ScopeAppChrome::tabIndexAt (juce::Point<int> position, bool highest) const
{
    int found = -1;

    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        if (tabs[(size_t) i].bounds.contains (position))
        {
            found = i;

            if (! highest)
                break;
        }
    }

    return found;
}

void ScopeAppChrome::mouseMove (const juce::MouseEvent&) {}
void ScopeAppChrome::mouseExit (const juce::MouseEvent&) {}

void ScopeAppChrome::mouseDown (const juce::MouseEvent& event)
{
    if (const auto tab = tabIndexAt (event.getPosition(), false); tab >= 0)
        selectTab (tab);
}

void ScopeAppChrome::PulseTimer::timerCallback() {}
