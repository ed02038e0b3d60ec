#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours. Views and control strips paint with these directly; the look-and-feel's
    colour table only serves the framework's own widgets. */
namespace Palette
{
    inline const juce::Colour background       { 0xff09090bu };

    /** Behind the selected tab's view: the frame fills its content area with it, and the views
        fill their bounds with it first, so that they are opaque and give the same pixels. */
    inline const juce::Colour contentBackground { 0xff0a0a0du };
    inline const juce::Colour panel            { 0xff111114u };
    inline const juce::Colour surface          { 0xff141418u };
    inline const juce::Colour surfaceRaised    { 0xff1a1a1fu };
    inline const juce::Colour surfaceHighlight { 0xff222228u };
    inline const juce::Colour border           { 0xff27272au };
    inline const juce::Colour borderStrong     { 0xff3f3f46u };
    inline const juce::Colour textFaint        { 0xff52525bu };
    inline const juce::Colour textMuted        { 0xff71717au };
    inline const juce::Colour textSecondary    { 0xffa1a1aau };
    inline const juce::Colour text             { 0xffd4d4d8u };
    inline const juce::Colour textBright       { 0xfffafafau };
    inline const juce::Colour accentDeep       { 0xff00a88au };
    inline const juce::Colour accent           { 0xff00d4aau };
    inline const juce::Colour accentBright     { 0xff00f5c8u };
    inline const juce::Colour cyan             { 0xff06b6d4u };
    inline const juce::Colour violet           { 0xff8b5cf6u };
    inline const juce::Colour danger           { 0xffef4444u };

    /** Masking and out-of-band warnings (room masking lines, the spectrum's out-of-band marks). */
    inline const juce::Colour maskingAmber     { 0xfff59e0bu };

    /** The two ends of the gradient button style; nothing else uses them. */
    inline const juce::Colour gradientStart    { 0xff7c3aedu };
    inline const juce::Colour gradientEnd      { 0xff2563ebu };
}
