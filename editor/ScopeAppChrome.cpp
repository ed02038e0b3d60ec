/*
 * Lays out and paints an editor's frame: a header with a bar mark, the product word, a status text
 * and two readouts; a tab bar; the selected tab's control strip; a status bar with a link badge
 * and a hint; and the content area that holds the selected tab's view. Static functions turn a
 * width and a height into rectangles, so resized, paint and the mouse handlers all read the same
 * geometry. Whatever changes rarely is drawn into a LayerCache, which every setter or hover change
 * touching it invalidates. The readouts and the pulse dot are drawn over that picture on each
 * paint, and a 50 ms timer repaints only the dot's area.
 */
#include "editor/ScopeAppChrome.h"

#include "editor/ControlStrip.h"

namespace
{
    // Left edge of the first tab; each following tab starts where the previous one ends.
    constexpr int firstTabX = 8;
    constexpr int tabPadding = 34;       // 16 px each side of the label, plus a little air
    constexpr int newBadgeExtra = 38;    // room for the "NEW" badge after the label
    // Width of the tab bar's right-hand area that each pulse tick repaints.
    constexpr int pulseAreaWidth = 60;

    const juce::Colour headerTop { 0xff17171cu };
    const juce::Colour statusBarBackground { 0xff0d0d10u };
    const juce::Colour badgeTextColour { 0xffa78bfau };

    const juce::String productWord { "TEMBRA" };
    // Space between the word's characters as a fraction of the font's height, used both to measure
    // the word and to draw it.
    constexpr float wordTracking = 0.13f;
}

// Measured with the 10.5 px label font both in resized, for the clickable link area, and in
// drawStatusBar, so the hit area matches the drawn badge.
const juce::String ScopeAppChrome::badgeText { "Vantor - AI mixing assistant" };

//==============================================================================
ScopeAppChrome::ScopeAppChrome()
{
    // Every band is filled: nothing behind the frame needs painting.
    setOpaque (true);
    // Each tick advances the phase by 1/32, so one rise and fall of the dot takes 32 ticks, 1.6 s.
    pulseTimer.startTimer (50);
}

ScopeAppChrome::~ScopeAppChrome()
{
    pulseTimer.stopTimer();

    // A strip that outlives the frame must not call back into it. One destroyed first has left
    // the frame's children and is not touched.
    for (auto& tab : tabs)
        if (getIndexOfChildComponent (tab.controls) >= 0)
            if (auto* strip = dynamic_cast<ControlStrip*> (tab.controls))
                strip->onHeightChanged = nullptr;
}

//==============================================================================
ScopeAppChrome::Bands ScopeAppChrome::layoutBands (int width, int height, int stripHeight)
{
    Bands bands;
    // Negative sizes count as zero, so the bands come out empty rather than inverted.
    auto area = juce::Rectangle<int> (0, 0, std::max (0, width), std::max (0, height));
    // The compact layout keeps only the tab bar and the content: it has no header, no status bar
    // and no strip.
    const auto compact = isCompact (height);

    if (! compact)
        bands.header = area.removeFromTop (headerHeight);

    bands.tabBar = area.removeFromTop (tabBarHeight);

    if (! compact)
    {
        bands.statusBar = area.removeFromBottom (statusBarHeight);
        // The strip sits just above the status bar; a negative requested height gives an empty
        // strip.
        bands.controlStrip = area.removeFromBottom (std::max (stripHeight, 0));
    }
    else
    {
        // A zero-height strip at the content's bottom edge gives the strip's bounds a place, and
        // paint's clip exclusion then removes nothing.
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
    // Tabs sit below the header, or at the top when the compact layout has no header.
    const auto y = compact ? 0 : headerHeight;

    for (const auto& tab : measures)
    {
        // A 40.4 px label gives 40 + 34 = 74 px, or 112 px with the badge; when the first tab is
        // not new, the next tab starts at 8 + 74 = 82.
        const auto width = juce::roundToInt (tab.labelWidth) + tabPadding + (tab.isNew ? newBadgeExtra : 0);
        result.emplace_back (x, y, width, tabBarHeight);
        x += width;
    }

    return result;
}

ScopeAppChrome::HeaderLayout ScopeAppChrome::layoutHeader (juce::Rectangle<int> header, bool showTruePeak, bool showLoudness,
                                                          float wordWidth, bool showStatus)
{
    HeaderLayout layout;
    auto box = header.toFloat().withTrimmedLeft ((float) margin);
    // Together with withTrimmedLeft this trims the margin from both sides; a header narrower than
    // two margins gives an empty box.
    box.setWidth ((float) std::max (0, header.getWidth() - 2 * margin));

    // Readouts are taken from the right, true peak outermost, with 16 px between the two blocks;
    // when true peak is hidden, the loudness block moves to the right edge.
    if (showTruePeak)
        layout.truePeakBlock = box.removeFromRight (70.0f);

    if (showLoudness)
    {
        box.removeFromRight (16.0f);
        layout.loudnessBlock = box.removeFromRight (100.0f);
    }

    // Then come, from the left, a 20 px mark slot, a 12 px gap, the word with 4 px of slack, and a
    // 12 px slot whose right edge is the separator. removeFromLeft clips to what remains, so a
    // narrow header shrinks the later slots to zero instead of overlapping the readouts.
    layout.logoSlot = box.removeFromLeft (20.0f);
    box.removeFromLeft (12.0f);
    layout.wordSlot = box.removeFromLeft (wordWidth + 4.0f);
    layout.separatorX = box.removeFromLeft (12.0f).getRight();

    if (showStatus)
    {
        box.removeFromLeft (12.0f);
        // The status text gets at most 220 px of what remains, rounded to whole pixels for
        // drawText.
        layout.statusArea = box.removeFromLeft (std::min (box.getWidth(), 220.0f)).toNearestInt();
    }

    return layout;
}

float ScopeAppChrome::trackedWidth (const juce::Font& font, const juce::String& text, float tracking)
{
    const auto spacing = font.getHeight() * tracking;
    auto total = 0.0f;

    // Each character is measured alone and followed by a gap: a 10 px font at 0.13 gives 1.3 px
    // gaps, so three 6 px characters make 3 × 7.3 − 1.3 = 20.6 px.
    for (auto c : text)
        total += textWidth (font, juce::String::charToString (c)) + spacing;

    // The last character has no gap after it; an empty text gives 0 rather than minus one gap.
    return text.isEmpty() ? 0.0f : total - spacing;
}

int ScopeAppChrome::stripHeightAllowed (int height) noexcept
{
    if (isCompact (height))
        return 0;

    // The content keeps at least minContentHeight, and the strip may take whatever the fixed bands
    // leave beyond that.
    return std::max (0, height - headerHeight - tabBarHeight - statusBarHeight - minContentHeight);
}

ScopeAppChrome::StatusBarLayout ScopeAppChrome::layoutStatusBar (juce::Rectangle<int> statusBar, float badgeTextWidth)
{
    constexpr int badgeHeight = 22;
    // The extra 46 px leave the text area 5 px wider than the text: the badge loses 9 px on each
    // side, 11 px for the dot before the text and 12 px for the arrow after it.
    const auto badgeWidth = juce::roundToInt (badgeTextWidth) + 46;

    auto box = juce::Rectangle<int> (statusBar.getX() + margin, statusBar.getY(),
                                     std::max (0, statusBar.getWidth() - 2 * margin), statusBar.getHeight());
    // When the trimmed bar is narrower than the badge, the slot is clipped and the centring below
    // lets the badge overhang it equally on both sides. For example, a 140 px badge in a 100 px
    // slot starts 20 px left of the slot.
    const auto slot = box.removeFromRight (badgeWidth);

    StatusBarLayout layout;
    layout.badge = { slot.getX() + (slot.getWidth() - badgeWidth) / 2,
                     statusBar.getY() + (statusBar.getHeight() - badgeHeight) / 2,
                     badgeWidth, badgeHeight };
    // The hint runs from the left margin to 12 px short of the badge's slot.
    layout.hintArea = { statusBar.getX() + margin, statusBar.getY(), std::max (0, box.getWidth() - 12), statusBar.getHeight() };

    const auto badge = layout.badge.toFloat();
    const auto inner = badge.reduced (9.0f, 0.0f);
    // For a 120 px badge at x, inner spans x+9 to x+111, the text spans x+20 to x+99, and the
    // arrow takes the last 10 px, x+101 to x+111.
    const auto textLeft = inner.getX() + 11.0f;
    layout.badgeTextArea = juce::Rectangle<float> (textLeft, badge.getY(), std::max (0.0f, inner.getRight() - 12.0f - textLeft),
                                                   badge.getHeight()).toNearestInt();
    layout.arrowArea = inner.withTrimmedLeft (std::max (0.0f, inner.getWidth() - 10.0f)).toNearestInt();
    return layout;
}

juce::Rectangle<int> ScopeAppChrome::pulseArea (int width, int height)
{
    const auto bar = layoutBands (width, height).tabBar;
    // The rightmost 60 px of the tab bar at its full height; the tab bar's place does not depend
    // on the strip height, so none is passed.
    return { bar.getRight() - pulseAreaWidth, bar.getY(), pulseAreaWidth, bar.getHeight() };
}

float ScopeAppChrome::advancePulse (float phase) noexcept
{
    phase += 1.0f / 32.0f;
    // The phase wraps once it passes 1 and keeps the overshoot: 1.03125 becomes 0.03125.
    return phase > 1.0f ? phase - 1.0f : phase;
}

float ScopeAppChrome::pulseAlpha (float phase) noexcept
{
    // A triangle wave: v climbs from 0 to 1 over the first half and falls back over the second, so
    // alpha runs 0.5, then 1, then 0.5. A phase of 0.25 gives v = 0.5 and alpha 0.75.
    const auto v = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
    return 0.5f + v / 2.0f;
}

//==============================================================================
juce::Rectangle<int> ScopeAppChrome::getContentBounds() const
{
    return currentBands().content;
}

juce::Rectangle<int> ScopeAppChrome::getControlStripBounds() const
{
    return currentBands().controlStrip;
}

int ScopeAppChrome::selectedStripHeight() const
{
    // Before any tab is selected, the default height is returned without clamping.
    if (! juce::isPositiveAndBelow (selectedTab, (int) tabs.size()))
        return controlStripHeight;

    const auto allowed = stripHeightAllowed (getHeight());
    const auto* strip = dynamic_cast<const ControlStrip*> (tabs[(size_t) selectedTab].controls);
    // A ControlStrip measures itself at the width inside the margins and within what the window
    // allows; any other controls component gets the default height cut to that allowance.
    return strip != nullptr ? strip->getHeightForWidth (std::max (0, getWidth() - 2 * margin), allowed)
                            : std::min (controlStripHeight, allowed);
}

ScopeAppChrome::Bands ScopeAppChrome::currentBands() const
{
    // Uses the strip height stored by resized rather than asking the strip again, so paint and the
    // strip's bounds agree between layouts.
    return layoutBands (getWidth(), getHeight(), stripHeight);
}

void ScopeAppChrome::addTab (const juce::String& name, juce::Component* view, juce::Component* controls, bool isNew)
{
    tabs.push_back ({ name, view, controls, isNew, {} });

    // A view in the frame fills its bounds with the content colour when opaque, as the frame would
    // behind it: its repaints then leave the frame alone.
    if (view != nullptr)
    {
        view->setOpaque (true);
        // Added hidden; selectTab shows only the selected tab's view.
        addChildComponent (view);
    }

    if (controls != nullptr)
    {
        addChildComponent (controls);

        // Only a ControlStrip can report a height change; the destructor clears this callback
        // while the strip is still a child.
        if (auto* strip = dynamic_cast<ControlStrip*> (controls))
            strip->onHeightChanged = [this] { stripChangedHeight(); };
    }

    staticLayer.invalidate();

    // The first tab is selected at once, which also lays it out; later tabs only need their
    // rectangles and bounds.
    if (tabs.size() == 1)
        selectTab (0);
    else
        resized();
}

void ScopeAppChrome::selectTab (int index)
{
    // An out-of-range index leaves the selection as it is; selecting the current tab again still
    // lays out, repaints and calls onTabSelected.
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

    // The strip's height goes with the tab; resized sets what the new one shows.
    resized();
    staticLayer.invalidate();
    repaint();

    if (onTabSelected)
        onTabSelected (index);
}

void ScopeAppChrome::resized()
{
    // Asked here, on a new size or tab, and not on every paint: a strip measures its texts to answer.
    stripHeight = selectedStripHeight();
    // currentBands reads stripHeight, so the stored height must be updated before this call.
    const auto bands = currentBands();
    const auto compact = isCompact (getHeight());
    // The strip's components sit inside the side margins of its band.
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
            // A strip whose band has zero height is also hidden, so its components do not show in
            // an empty band.
            tab.controls->setVisible (! compact && i == selectedTab && ! controlArea.isEmpty());
        }

        // Labels are measured in the same 12.5 px font that drawTabBar draws them in, so the tab
        // widths fit the drawn text.
        measures.push_back ({ textWidth (font, tab.name), tab.isNew });
    }

    const auto rectangles = layoutTabs (measures, compact);

    // layoutTabs returns one rectangle per measure, in order, so the indices line up with tabs.
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i].bounds = rectangles[i];

    // Set with the layout, not by the painter: the mouse handlers read it between paints.
    linkArea = bands.statusBar.isEmpty() ? juce::Rectangle<int>()
                                         : layoutStatusBar (bands.statusBar, textWidth (labelFont (10.5f), badgeText)).badge;
    staticLayer.invalidate();
}

void ScopeAppChrome::stripChangedHeight()
{
    // When the recomputed height equals the stored one, for example because the allowance clamps
    // it, nothing moves and nothing is repainted.
    if (selectedStripHeight() == stripHeight)
        return;

    resized();
    repaint();
}

// The framework tells components of a look-and-feel only when it is set, not when they join a parent
// that has one. The editor sets its own before the tabs are added, so without this the sliders would
// keep value boxes built by the framework's default look.
void ScopeAppChrome::parentHierarchyChanged()
{
    // Remembers the look-and-feel last passed on, so the broadcast runs once per change and not on
    // every move in the hierarchy.
    if (&getLookAndFeel() != lookAndFeelOfParts)
    {
        lookAndFeelOfParts = &getLookAndFeel();
        sendLookAndFeelChange();
    }
}

//==============================================================================
void ScopeAppChrome::setStatusText (const juce::String& text)
{
    if (text == statusText)
        return;

    // The status text is part of the cached header picture, so a change redraws the picture and
    // the header band.
    statusText = text;
    staticLayer.invalidate();
    repaintHeader();
}

void ScopeAppChrome::setLoudnessText (const juce::String& text)
{
    setReadout (loudnessText, text);
}

void ScopeAppChrome::setTruePeakText (const juce::String& text)
{
    setReadout (truePeakText, text);
}

// The readouts are drawn over the static picture, each in its own block, unless one appears or
// goes: that moves the header's blocks.
void ScopeAppChrome::setReadout (juce::String& readout, const juce::String& text)
{
    if (text == readout)
        return;

    if (text.isEmpty() != readout.isEmpty())
    {
        staticLayer.invalidate();
        readout = text;
        repaintHeader();
        return;
    }

    readout = text;
    const auto bands = currentBands();

    // Compact layouts have no header; the value is kept for when one appears.
    if (bands.header.isEmpty())
        return;

    const auto layout = currentHeaderLayout (bands.header);
    // The block is chosen by comparing the address of the member that was passed in.
    const auto block = &readout == &truePeakText ? layout.truePeakBlock : layout.loudnessBlock;
    // Only the readout's own block is repainted, widened by 2 px on each side; paint copies the
    // unchanged picture there and draws the new value over it.
    repaint (block.getSmallestIntegerContainer().expanded (2, 0).getIntersection (bands.header));
}

void ScopeAppChrome::setHintText (const juce::String& text)
{
    if (text == hintText)
        return;

    hintText = text;
    staticLayer.invalidate();
    // The hint is in the cached picture; only the bottom band of status-bar height is repainted.
    repaint (0, getHeight() - statusBarHeight, getWidth(), statusBarHeight);
}

void ScopeAppChrome::repaintHeader()
{
    repaint (0, 0, getWidth(), headerHeight);
}

//==============================================================================
void ScopeAppChrome::paint (juce::Graphics& g)
{
    const auto bands = currentBands();

    // The control strip's band is a plain fill and a line: cheaper to draw than to copy.
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (bands.controlStrip);
        // Opaque is passed because the picture fills every band, the content included, so the
        // cache stores it without alpha.
        staticLayer.paint (g, getWidth(), getHeight(), true, [this] (juce::Graphics& layer) { paintStaticLayer (layer); });
    }

    drawControlStripBand (g, bands.controlStrip);

    // Drawn over the picture on every paint, so a readout change needs no new picture.
    if (! bands.header.isEmpty())
        drawReadouts (g, bands.header);

    drawPulseDot (g, bands.tabBar);
}

void ScopeAppChrome::paintStaticLayer (juce::Graphics& g)
{
    const auto bands = currentBands();

    if (! bands.header.isEmpty())
        drawHeader (g, bands.header);

    drawTabBar (g, bands.tabBar);

    if (! bands.statusBar.isEmpty())
        drawStatusBar (g, bands.statusBar);

    drawControlStripBand (g, bands.controlStrip);

    // Filling the content makes the picture cover every pixel, which the opaque copy needs.
    g.setColour (Palette::contentBackground);
    g.fillRect (bands.content);
}

void ScopeAppChrome::drawControlStripBand (juce::Graphics& g, juce::Rectangle<int> strip)
{
    if (strip.isEmpty())
        return;

    // A panel fill with a one-pixel line along its top edge.
    g.setColour (Palette::panel);
    g.fillRect (strip);
    g.setColour (Palette::surfaceRaised);
    g.drawHorizontalLine (strip.getY(), (float) strip.getX(), (float) strip.getRight());
}

ScopeAppChrome::HeaderLayout ScopeAppChrome::currentHeaderLayout (juce::Rectangle<int> header) const
{
    // Which blocks exist follows which texts are non-empty, so the layout, the repaints and the
    // drawing agree on where the blocks are.
    return layoutHeader (header, truePeakText.isNotEmpty(), loudnessText.isNotEmpty(),
                         productWordWidth(), statusText.isNotEmpty());
}

// Measured once: the word and its font never change, and measuring shapes every character.
float ScopeAppChrome::productWordWidth() const
{
    // A negative wordWidth marks the word as not measured yet.
    if (wordWidth < 0.0f)
        wordWidth = trackedWidth (headerFont (13.0f), productWord, wordTracking);

    return wordWidth;
}

void ScopeAppChrome::drawReadouts (juce::Graphics& g, juce::Rectangle<int> header)
{
    // Skips the layout and drawing when the repaint misses the header, as a pulse repaint of the
    // tab bar does.
    if (! g.clipRegionIntersects (header))
        return;

    const auto layout = currentHeaderLayout (header);

    if (truePeakText.isNotEmpty())
        drawReadout (g, layout.truePeakBlock, truePeakReadout, truePeakText);

    if (loudnessText.isNotEmpty())
        drawReadout (g, layout.loudnessBlock, loudnessReadout, loudnessText);
}

void ScopeAppChrome::drawPulseDot (juce::Graphics& g, juce::Rectangle<int> tabBar)
{
    const auto bounds = tabBar.toFloat();
    const auto right = bounds.getX() + (float) margin + std::max (0.0f, bounds.getWidth() - 2.0f * (float) margin);
    // The alpha follows the pulse phase; the 5 px dot ends a margin in from the bar's right edge.
    g.setColour (Palette::accent.withAlpha (pulseAlpha (pulsePhase)));
    g.fillEllipse (right - 5.0f, bounds.getCentreY() - 2.5f, 5.0f, 5.0f);
}

void ScopeAppChrome::drawHeader (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto bounds = area.toFloat();
    g.setGradientFill (juce::ColourGradient::vertical (headerTop, bounds.getY(), Palette::surface, bounds.getBottom()));
    g.fillRect (area);

    g.setColour (Palette::surfaceRaised);
    // The 1 px line is centred half a pixel above the bottom edge, so it stays inside the band.
    g.drawLine (bounds.getX(), bounds.getBottom() - 0.5f, bounds.getRight(), bounds.getBottom() - 0.5f, 1.0f);

    const auto wordFont = headerFont (13.0f);
    const auto layout = currentHeaderLayout (area);

    // The readouts come on top of this picture (drawReadouts); nothing here overlaps their blocks.
    drawGlowBar (g, layout.logoSlot);

    g.setColour (Palette::textBright);
    drawTracked (g, productWord, layout.wordSlot, wordFont, wordTracking, juce::Justification::centredLeft);

    g.setColour (Palette::border);
    g.fillRect (juce::Rectangle<float> (layout.separatorX, bounds.getCentreY() - 8.0f, 1.0f, 16.0f));

    if (statusText.isNotEmpty())
    {
        g.setFont (embeddedMonoFont (11.0f));
        g.setColour (Palette::textFaint);
        g.drawText (statusText, layout.statusArea, juce::Justification::centredLeft, true);
    }
}

void ScopeAppChrome::drawReadout (juce::Graphics& g, juce::Rectangle<float> block, Readout& readout, const juce::String& value)
{
    const auto labelFontForReadout = embeddedMonoFont (10.0f);

    // Measured once per readout; a negative width marks it as unmeasured.
    if (readout.labelWidth < 0.0f)
        readout.labelWidth = textWidth (labelFontForReadout, readout.label);

    auto rest = block;
    // The label keeps its measured width plus 6 px, limited to the block, and the value takes the
    // rest. Both go through CachedText, so an unchanged label is never laid out again.
    const auto labelArea = rest.removeFromLeft (std::min (block.getWidth(), readout.labelWidth + 6.0f));

    readout.labelText.draw (g, readout.label, labelFontForReadout, labelArea, juce::Justification::centredLeft, Palette::textFaint);
    readout.valueText.draw (g, value, embeddedMonoFont (15.0f), rest, juce::Justification::centredLeft, readout.valueColour);
}

void ScopeAppChrome::drawGlowBar (juce::Graphics& g, juce::Rectangle<float> slot)
{
    struct Bar { float offset, height; juce::Colour colour; };
    const Bar bars[] { { 0.0f, 7.0f, Palette::accentDeep }, { 5.0f, 15.0f, Palette::accent },
                       { 10.0f, 11.0f, Palette::accentBright }, { 15.0f, 5.0f, Palette::accentDeep } };

    // Centres the four 3 px bars, set 5 px apart, as a 20 px group, and stands them on the base of
    // a centred 15 px box: a 48 px slot at y = 0 gives a baseline of 31.5.
    const auto x0 = slot.getX() + (slot.getWidth() - 20.0f) / 2.0f;
    const auto baseline = slot.getY() + (slot.getHeight() - 15.0f) / 2.0f + 15.0f;

    for (const auto& bar : bars)
    {
        g.setColour (bar.colour);
        g.fillRoundedRectangle (x0 + bar.offset, baseline - bar.height, 3.0f, bar.height, 1.0f);
    }
}

void ScopeAppChrome::drawTabBar (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto bounds = area.toFloat();
    g.setColour (Palette::panel);
    g.fillRect (area);
    g.setColour (Palette::surfaceRaised);
    g.drawLine (bounds.getX(), bounds.getBottom() - 0.5f, bounds.getRight(), bounds.getBottom() - 0.5f, 1.0f);

    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        const auto& tab = tabs[(size_t) i];
        const auto tabBounds = tab.bounds;
        // The label area returns the 34 px padding as 16 px on each side plus 2 px of slack, and
        // leaves the badge's room empty.
        const auto labelWidth = std::max (0, tabBounds.getWidth() - 32 - (tab.isNew ? newBadgeExtra : 0));
        const juce::Rectangle<int> labelArea { tabBounds.getX() + 16, tabBounds.getY(), labelWidth, tabBounds.getHeight() };

        // The selected colour takes precedence over the hovered one, and the hovered one over the
        // idle one.
        g.setColour (i == selectedTab ? Palette::textBright : (i == hoveredTab ? Palette::text : Palette::textMuted));
        g.setFont (labelFont (12.5f));
        g.drawText (tab.name, labelArea, juce::Justification::centredLeft, true);

        if (tab.isNew)
        {
            // A 26 × 14 badge sits 7 px right of the label area, centred on the tab's height,
            // within the 38 px reserved for it.
            const juce::Rectangle<float> badge { (float) labelArea.getRight() + 7.0f,
                                                 (float) tabBounds.getY() + (float) tabBounds.getHeight() / 2.0f - 7.0f,
                                                 26.0f, 14.0f };
            g.setColour (Palette::accent.withAlpha ((juce::uint8) 71));
            g.drawRoundedRectangle (badge, 3.0f, 1.0f);
            g.setFont (embeddedMonoFont (9.0f));
            g.setColour (Palette::accentDeep);
            g.drawText ("NEW", badge, juce::Justification::centred, true);
        }

        if (i == selectedTab)
        {
            g.setColour (Palette::accent);
            // The selected tab gets a 2 px accent line along its bottom edge.
            g.fillRect (tabBounds.getX(), tabBounds.getBottom() - 2, tabBounds.getWidth(), 2);
        }
    }

    // The pulse dot comes on top of this picture (drawPulseDot), right of the "60 fps" box.
    const auto right = bounds.getX() + (float) margin + std::max (0.0f, bounds.getWidth() - 2.0f * (float) margin);
    g.setFont (embeddedMonoFont (10.0f));
    g.setColour (Palette::borderStrong);
    g.drawText ("60 fps", juce::Rectangle<float> (right - 60.0f, bounds.getY(), 45.0f, bounds.getHeight()).toNearestInt(),
                juce::Justification::centredRight, true);
}

void ScopeAppChrome::drawStatusBar (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (statusBarBackground);
    g.fillRect (area);
    g.setColour (Palette::surfaceRaised);
    g.drawHorizontalLine (area.getY(), (float) area.getX(), (float) area.getRight());

    const auto badgeFont = labelFont (10.5f);
    // Uses the same layout that resized used for the link's hit area, so hover and click match the
    // drawn badge.
    const auto layout = layoutStatusBar (area, textWidth (badgeFont, badgeText));

    const auto badge = layout.badge.toFloat();
    const auto radius = badge.getHeight() / 2.0f;
    // Hovering the link strengthens the badge's fill and makes its outline opaque; mouseMove
    // invalidates the picture so this shows.
    g.setColour (Palette::violet.withAlpha ((juce::uint8) (linkHovered ? 41 : 23)));
    g.fillRoundedRectangle (badge, radius);
    g.setColour (Palette::violet.withAlpha ((juce::uint8) (linkHovered ? 255 : 76)));
    g.drawRoundedRectangle (badge, radius, 1.0f);

    const auto inner = badge.reduced (9.0f, 0.0f);
    g.setColour (Palette::violet);
    g.fillEllipse (inner.getX(), badge.getCentreY() - 2.5f, 5.0f, 5.0f);

    g.setFont (badgeFont);
    g.setColour (badgeTextColour);
    g.drawText (badgeText, layout.badgeTextArea, juce::Justification::centredLeft, true);

    g.setFont (embeddedMonoFont (10.0f));
    g.setColour (Palette::violet);
    g.drawText (">", layout.arrowArea, juce::Justification::centredRight, true);

    if (hintText.isNotEmpty())
    {
        g.setFont (embeddedMonoFont (9.5f));
        g.setColour (Palette::textFaint);
        g.drawText (hintText, layout.hintArea, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
int ScopeAppChrome::tabIndexAt (juce::Point<int> position, bool highest) const
{
    // Returns -1 when no tab contains the point; with highest set it keeps scanning and returns
    // the last tab that contains the point, otherwise the first.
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

void ScopeAppChrome::mouseMove (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    const auto tab = tabIndexAt (position, true);
    const auto overLink = linkArea.contains (position);

    // Redraws only when the hovered tab or the link hover actually changes, because each change
    // redraws the whole cached picture.
    if (tab == hoveredTab && overLink == linkHovered)
        return;

    hoveredTab = tab;
    linkHovered = overLink;
    setMouseCursor (tab >= 0 || overLink ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // The hover colours are part of the cached picture.
    staticLayer.invalidate();
    repaint();
}

void ScopeAppChrome::mouseExit (const juce::MouseEvent&)
{
    if (hoveredTab == -1 && ! linkHovered)
        return;

    hoveredTab = -1;
    linkHovered = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    staticLayer.invalidate();
    repaint();
}

void ScopeAppChrome::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    // A tab click takes precedence over the link, and it also works in the compact layout, where
    // the tab bar remains.
    if (const auto tab = tabIndexAt (position, false); tab >= 0)
    {
        selectTab (tab);
        return;
    }

    // The badge is not drawn in the compact layout; its last stored area must not stay clickable.
    if (isCompact (getHeight()))
        return;

    if (linkArea.contains (position) && onLinkClicked)
        onLinkClicked();
}

void ScopeAppChrome::PulseTimer::timerCallback()
{
    owner.pulsePhase = advancePulse (owner.pulsePhase);
    // Only the pulse area is repainted; the dot is drawn over the cached picture, which stays
    // valid.
    owner.repaint (pulseArea (owner.getWidth(), owner.getHeight()));
}
