#include "editor/ScopeView.h"

#include "editor/Palette.h"
#include "editor/VantorLookAndFeel.h"

#include <cmath>

namespace
{
    constexpr float headerBandHeight = 40.0f;
    constexpr float statusWidth = 200.0f;
    constexpr int verticalDivisions = 8;
    constexpr int horizontalDivisions = 6;
    constexpr double fallbackSampleRate = 44100.0;  // what the capture holds before it is prepared

    const juce::Colour gridColour = Palette::border.withAlpha (0.35f);
    const juce::Colour triggerLineColour = Palette::accentDeep.withAlpha (0.55f);

    constexpr float amplitudeLevels[] { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f };

    void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification)
    {
        g.drawText (text, area, justification, true);
    }

    juce::PathStrokeType strokeOf (float thickness)
    {
        return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    }
}

//==============================================================================
ScopeView::ScopeView (ScopeCapture* captureToShow)
    : capture (captureToShow)
{
    jassert (capture != nullptr);
    resetPersistence();
    startTimer (16);
}

ScopeView::~ScopeView()
{
    stopTimer();
}

void ScopeView::resetPersistence() noexcept
{
    for (auto& frame : persistenceFrames)
        frame = ScopeFrame();
}

void ScopeView::setTimeWindow (float fraction)
{
    timeWindow = std::isnan (fraction) ? 1.0f : juce::jlimit (minTimeWindow, 1.0f, fraction);
    repaint();
}

void ScopeView::setPersistenceEnabled (bool shouldBeEnabled)
{
    persistenceEnabled = shouldBeEnabled;
    repaint();
}

void ScopeView::timerCallback()
{
    ScopeFrame incoming;

    if (capture->readLatestFrame (incoming))
    {
        hasFrame = true;
        std::move (persistenceFrames.begin() + 1, persistenceFrames.end(), persistenceFrames.begin());
        persistenceFrames.back() = incoming;
        persistenceCount = std::min (persistenceCount + 1, historyLength);
    }

    repaint();
}

//==============================================================================
ScopeView::Geometry ScopeView::geometryFor (juce::Rectangle<int> localBounds) noexcept
{
    const auto bounds = localBounds.toFloat();
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    Geometry geometry;
    geometry.headerHeight = std::min (h, headerBandHeight);
    geometry.plot = { 0.0f, geometry.headerHeight, w, h - geometry.headerHeight };

    const auto statusSpan = std::min (w, statusWidth);
    geometry.statusBox = { w - statusSpan + 6.0f, 4.0f,
                           std::max (statusSpan - 12.0f, 0.0f), std::max (geometry.headerHeight - 8.0f, 0.0f) };
    return geometry;
}

float ScopeView::amplitudeToY (float amplitude, juce::Rectangle<float> plot) noexcept
{
    // A NaN sample from the input would put NaN into the path, which the rasteriser cannot handle.
    const auto a = std::isnan (amplitude) ? 0.0f : juce::jlimit (-1.0f, 1.0f, amplitude);
    return plot.getCentreY() - plot.getHeight() * 0.5f * a;
}

int ScopeView::visibleSamples (float window) noexcept
{
    return std::max ((int) (window * (float) frameLength), minVisibleSamples);
}

int ScopeView::firstVisibleSample (int numVisible) noexcept
{
    return (frameLength - numVisible) / 2;
}

float ScopeView::displaySampleRate (double sampleRate) noexcept
{
    return (float) (std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : fallbackSampleRate);
}

float ScopeView::msPerDivision (int numVisible, float sampleRate) noexcept
{
    return (float) numVisible / sampleRate * 1000.0f * (1.0f / (float) verticalDivisions);
}

juce::String ScopeView::statusHeadline (bool triggerOn, bool lastFrameTriggered)
{
    if (! triggerOn)
        return "FREE-RUN";

    return lastFrameTriggered ? "LOCKED" : "NO TRIGGER";
}

juce::String ScopeView::statusDetail (bool triggerOn, bool lastFrameTriggered)
{
    if (! triggerOn)
        return "TRIGGER - OFF";

    return lastFrameTriggered ? "TRIGGER - RISING EDGE" : "TRIGGER - LEVEL NOT REACHED";
}

juce::Path ScopeView::buildTracePath (const float* samples, int firstSample, int numVisible, juce::Rectangle<float> plot)
{
    juce::Path path;
    path.preallocateSpace (numVisible * 3 + 1);
    const auto lastIndex = (float) std::max (numVisible - 1, 1);

    for (int i = 0; i < numVisible; ++i)
    {
        const auto x = plot.getX() + (float) i / lastIndex * plot.getWidth();
        const auto y = amplitudeToY (samples[firstSample + i], plot);

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    return path;
}

//==============================================================================
void ScopeView::paint (juce::Graphics& g)
{
    const auto geometry = geometryFor (getLocalBounds());
    const auto numVisible = visibleSamples (timeWindow);

    drawGrid (g, geometry);
    drawAmplitudeLabels (g, geometry);
    drawTimeLabels (g, geometry, numVisible);
    drawTriggerStatus (g, geometry);
    drawTriggerLine (g, geometry);
    drawTraces (g, geometry, numVisible);
}

void ScopeView::drawGrid (juce::Graphics& g, const Geometry& geometry) const
{
    const auto& plot = geometry.plot;
    g.setColour (gridColour);

    for (int i = 1; i < verticalDivisions; ++i)
    {
        const auto x = plot.getX() + (float) i * plot.getWidth() / (float) verticalDivisions;
        g.drawLine (x, plot.getY(), x, plot.getBottom(), 0.5f);
    }

    for (int i = 1; i < horizontalDivisions; ++i)
    {
        const auto y = plot.getY() + (float) i * plot.getHeight() / (float) horizontalDivisions;
        g.drawLine (plot.getX(), y, plot.getRight(), y, 0.5f);
    }
}

void ScopeView::drawAmplitudeLabels (juce::Graphics& g, const Geometry& geometry) const
{
    const auto& plot = geometry.plot;
    g.setFont (monoFont (9.0f));

    for (const auto level : amplitudeLevels)
    {
        const auto y = amplitudeToY (level, plot);
        const auto isCentre = juce::exactlyEqual (level, 0.0f);

        g.setColour (Palette::border.withAlpha (isCentre ? 0.9f : 0.5f));
        g.drawLine (plot.getX(), y, plot.getRight(), y, isCentre ? 1.0f : 0.5f);

        g.setColour (Palette::textMuted);
        drawLabel (g, juce::String ((double) level, 1), { plot.getX() + 2.0f, y - 12.0f, 40.0f, 11.0f },
                   juce::Justification::centredLeft);
    }
}

void ScopeView::drawTimeLabels (juce::Graphics& g, const Geometry& geometry, int numVisible) const
{
    const auto& plot = geometry.plot;
    const auto division = msPerDivision (numVisible, displaySampleRate (capture->getSampleRate()));
    const auto top = plot.getBottom() - 12.0f;

    g.setColour (Palette::textMuted);
    g.setFont (monoFont (9.0f));

    for (int i = 1; i < verticalDivisions; ++i)
    {
        const auto x = plot.getX() + (float) i * plot.getWidth() / (float) verticalDivisions;
        drawLabel (g, juce::String ((double) ((float) i * division), 1), { x - 20.0f, top, 40.0f, 11.0f },
                   juce::Justification::centred);
    }

    drawLabel (g, "ms", { plot.getX() + 2.0f, top, 30.0f, 11.0f }, juce::Justification::centredLeft);
}

void ScopeView::drawTriggerStatus (juce::Graphics& g, const Geometry& geometry) const
{
    const auto triggerOn = capture->triggerEnabled.load();
    const auto triggered = capture->lastFrameTriggered.load();
    const auto isLocked = triggerOn && triggered;
    const auto& box = geometry.statusBox;
    const auto headlineHeight = std::min (box.getHeight(), 20.0f);
    const auto right = juce::Justification::centredRight;

    g.setColour (isLocked ? Palette::accent : Palette::textMuted);
    g.setFont (monoFont (16.0f));
    drawLabel (g, statusHeadline (triggerOn, triggered), { box.getX(), 4.0f, box.getWidth(), headlineHeight }, right);

    g.setColour (Palette::textMuted);
    g.setFont (monoFont (9.5f));
    drawLabel (g, statusDetail (triggerOn, triggered),
               { box.getX(), 4.0f + headlineHeight, box.getWidth(), box.getHeight() - headlineHeight }, right);
}

void ScopeView::drawTriggerLine (juce::Graphics& g, const Geometry& geometry) const
{
    const auto& plot = geometry.plot;
    const auto y = amplitudeToY (capture->triggerLevel.load(), plot);

    juce::Path line;
    line.startNewSubPath (plot.getX(), y);
    line.lineTo (plot.getRight(), y);

    const float dashLengths[] { 3.0f, 3.0f };
    juce::Path dashed;
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashLengths, 2, {}, 1.0f);

    g.setColour (triggerLineColour);
    g.strokePath (dashed, strokeOf (1.0f));

    g.setColour (Palette::accentDeep);
    g.setFont (monoFont (9.0f));
    drawLabel (g, "TRIG", { plot.getX() + 4.0f, y - 14.0f, 40.0f, 11.0f }, juce::Justification::centredLeft);
}

void ScopeView::drawTraces (juce::Graphics& g, const Geometry& geometry, int numVisible) const
{
    if (! hasFrame)
    {
        g.setColour (Palette::textMuted);
        g.setFont (uiFont (14.0f));
        drawLabel (g, "Waiting for signal...", geometry.plot, juce::Justification::centred);
        return;
    }

    if (persistenceEnabled && persistenceCount > 1)
    {
        const auto count = persistenceCount;

        for (int k = 0; k < count; ++k)
        {
            const auto strength = 0.15f + 0.85f * (float) k / (float) (count - 1);
            drawFrame (g, persistenceFrames[(size_t) (historyLength - count + k)], geometry, numVisible, strength,
                       k == count - 1);
        }

        return;
    }

    drawFrame (g, persistenceFrames.back(), geometry, numVisible, 1.0f, true);
}

void ScopeView::drawFrame (juce::Graphics& g, const ScopeFrame& frame, const Geometry& geometry, int numVisible,
                           float strength, bool withGlow) const
{
    if (frame.stereo)
        drawTrace (g, frame.right, Palette::accentDeep, geometry, numVisible, strength, withGlow);

    drawTrace (g, frame.left, Palette::accent, geometry, numVisible, strength, withGlow);
}

void ScopeView::drawTrace (juce::Graphics& g, const float* samples, juce::Colour colour, const Geometry& geometry,
                           int numVisible, float strength, bool withGlow) const
{
    const auto path = buildTracePath (samples, firstVisibleSample (numVisible), numVisible, geometry.plot);

    if (withGlow)
    {
        g.setColour (colour.withAlpha (strength * 0.25f));
        g.strokePath (path, strokeOf (4.0f));
    }

    g.setColour (colour.withMultipliedAlpha (strength));
    g.strokePath (path, strokeOf (1.5f));
}
