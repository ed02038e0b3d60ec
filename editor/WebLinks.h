#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The maker's web pages and the one way the plug-in opens them: the user's default browser.
    Tests replace the browser with a function of their own. Message thread. */
class WebLinks
{
public:
    /** The maker's web site; every link of the plug-in points there. */
    static constexpr const char* makerSite = "https://vantor.audio";

    /** The site's "/" with the plug-in's tracking query for the given campaign. */
    static juce::URL makerLink (const juce::String& campaign);

    /** Hands the link to the browser (or to the replacement that a test installed). */
    static void open (const juce::URL& url);

    using Opener = std::function<void (const juce::URL&)>;

    /** Sends every open() to another function while it lives, then restores the previous one. */
    class ScopedOpener
    {
    public:
        explicit ScopedOpener (Opener replacement);
        ~ScopedOpener();

    private:
        Opener previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedOpener)
    };

private:
    static Opener& currentOpener();
};
