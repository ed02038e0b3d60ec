/*
 * Builds the maker's links and sends each open() through one function held in a function-local
 * static. ScopedOpener swaps that function in and puts the previous one back on destruction, so
 * nested scopes must end in reverse order.
 */
#include "editor/WebLinks.h"

juce::URL WebLinks::makerLink (const juce::String& campaign)
{
    return juce::URL (juce::String (makerSite) + "/?utm_source=tembra&utm_medium=plugin&utm_campaign=" + campaign);
}

void WebLinks::open (const juce::URL& url)
{
    // An empty Opener makes this do nothing.
    if (auto& opener = currentOpener())
        opener (url);
}

WebLinks::Opener& WebLinks::currentOpener()
{
    // On Linux this runs the desktop's xdg-open; without a desktop browser nothing opens.
    static Opener opener = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    return opener;
}

WebLinks::ScopedOpener::ScopedOpener (Opener replacement)
    : previous (std::exchange (currentOpener(), std::move (replacement)))
{
}

WebLinks::ScopedOpener::~ScopedOpener()
{
    currentOpener() = std::move (previous);
}
