#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

/** Counts the native windows (component peers) made since the last reading, including those made
    and closed again in between: every peer takes the next of JUCE's peer ids, two apart, so a
    stand-in peer made and dropped at once reads how far the ids have moved. No window is opened
    and no display is needed. Message thread. */
class PeerCounter
{
public:
    PeerCounter() : lastId (nextId()) {}

    int peersMadeSinceLastReading()
    {
        const auto id = nextId();
        const auto made = (int) ((id - lastId) / 2) - 1;  // less the stand-in that read it
        lastId = id;
        return made;
    }

private:
    /** Nothing but its id: JUCE lists it among the peers only while it reads that. */
    struct StandInPeer final : juce::ComponentPeer
    {
        explicit StandInPeer (juce::Component& c) : ComponentPeer (c, 0) {}

        using ComponentPeer::localToGlobal;
        using ComponentPeer::globalToLocal;

        void* getNativeHandle() const override                                 { return nullptr; }
        void setVisible (bool) override                                        {}
        void setTitle (const juce::String&) override                           {}
        void setBounds (const juce::Rectangle<int>&, bool) override            {}
        juce::Rectangle<int> getBounds() const override                        { return {}; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override       { return p; }
        juce::Point<float> globalToLocal (juce::Point<float> p) override       { return p; }
        void setMinimised (bool) override                                      {}
        bool isMinimised() const override                                      { return false; }
        bool isShowing() const override                                        { return false; }
        void setFullScreen (bool) override                                     {}
        bool isFullScreen() const override                                     { return false; }
        void setIcon (const juce::Image&) override                             {}
        bool contains (juce::Point<int>, bool) const override                  { return false; }
        OptionalBorderSize getFrameSizeIfPresent() const override              { return {}; }
        juce::BorderSize<int> getFrameSize() const override                    { return {}; }
        bool setAlwaysOnTop (bool) override                                    { return false; }
        void toFront (bool) override                                           {}
        void toBehind (ComponentPeer*) override                                {}
        bool isFocused() const override                                        { return false; }
        void grabFocus() override                                              {}
        void repaint (const juce::Rectangle<int>&) override                    {}
        void performAnyPendingRepaintsNow() override                           {}
        void setAlpha (float) override                                         {}
        juce::StringArray getAvailableRenderingEngines() override              { return {}; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    };

    juce::uint32 nextId()
    {
        const StandInPeer peer (owner);
        return peer.getUniqueID();
    }

    juce::Component owner;
    juce::uint32 lastId;
};

} // namespace testsupport
