#include "core/SavedSettings.h"
#include "core/TembraAudioProcessor.h"
#include "editor/Palette.h"
#include "editor/ScopeAppChrome.h"
#include "editor/ScopeControls.h"
#include "editor/ScopeView.h"
#include "editor/SpectrumControls.h"
#include "editor/StereoControls.h"
#include "editor/StereoView.h"
#include "editor/VantorLookAndFeel.h"
#include "room/RoomCaptureController.h"
#include "room/RoomControls.h"
#include "room/RoomView.h"
#include "room/TcpBridgeClient.h"
#include "tests/editor/support/PictureProperty.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using Point = juce::Point<float>;

    //==============================================================================
    /** The mouse as a window's peer hands it to the components under it, for components that are on
        no screen: enter and exit as it crosses them, moves, a press and the drags and release that
        go to the component pressed wherever the mouse goes, the wheel to the one under it.

        A button asks the desktop's mouse whether it is over the button (on a release, a drag, or
        when it is enabled or shown), and that mouse is over none of these components. So after
        every step the pointer gives each button the state the desktop's answer would give it, as
        the framework's fake move after a layout change gives a window's components their enter and
        exit. A press on a list opens its menu through the message loop as a window of its own, and
        one on a slider's value box opens an editor that takes the keyboard modally: neither is made
        here, and their effects come as inputs of their own (a menu's choice, a typed value). */
    class Pointer
    {
    public:
        explicit Pointer (juce::Component& windowContent) : root (windowContent) {}

        Point getPosition() const noexcept { return position; }

        void moveTo (Point p, juce::int64 timeMs)
        {
            position = p;

            if (auto* c = pressed.getComponent())
            {
                wasDragged = wasDragged || p.getDistanceFrom (downPosition) > 4.0f;
                c->mouseDrag (eventFor (*c, timeMs, held));
                return;
            }

            setUnder (componentAt (p), timeMs);

            if (auto* c = under.getComponent())
                c->mouseMove (eventFor (*c, timeMs, {}));
        }

        void press (juce::int64 timeMs)
        {
            auto* c = under.getComponent();

            if (pressed != nullptr || c == nullptr || ! takesPresses (*c))
                return;

            pressed = c;
            downPosition = position;
            downTimeMs = timeMs;
            wasDragged = false;
            c->mouseDown (eventFor (*c, timeMs, held));
        }

        void release (juce::int64 timeMs)
        {
            auto* c = pressed.getComponent();
            pressed = nullptr;

            if (c != nullptr)
                c->mouseUp (eventFor (*c, timeMs, held));

            setUnder (componentAt (position), timeMs);
        }

        void wheel (float deltaY, juce::int64 timeMs)
        {
            if (auto* c = under.getComponent())
                c->mouseWheelMove (eventFor (*c, timeMs, pressed != nullptr ? held : juce::ModifierKeys()),
                                   { 0.0f, deltaY, false, false, false });
        }

        /** After a step: what is now under a still mouse gets its enter (the framework's fake move),
            and every button the state the desktop's mouse would give it. */
        void settle (juce::int64 timeMs)
        {
            if (pressed == nullptr)
                setUnder (componentAt (position), timeMs);

            tellButtons (root);
        }

    private:
        static bool takesPresses (juce::Component& c)
        {
            for (auto* p = &c; p != nullptr; p = p->getParentComponent())
                if (dynamic_cast<juce::ComboBox*> (p) != nullptr)
                    return false;

            return ! (dynamic_cast<juce::Label*> (&c) != nullptr && dynamic_cast<juce::Slider*> (c.getParentComponent()) != nullptr);
        }

        juce::Component* componentAt (Point p) { return root.getComponentAt (p); }

        void setUnder (juce::Component* c, juce::int64 timeMs)
        {
            if (c == under.getComponent())
                return;

            auto* old = under.getComponent();
            under = c;

            if (old != nullptr)
                old->mouseExit (eventFor (*old, timeMs, {}));

            if (c != nullptr)
                c->mouseEnter (eventFor (*c, timeMs, {}));
        }

        // Button::updateState with the desktop's mouse in this pointer's place.
        void tellButtons (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* button = dynamic_cast<juce::Button*> (child))
                {
                    const auto isOver = under.getComponent() == button && componentAt (position) == button;
                    const auto isDown = pressed.getComponent() == button;
                    auto state = juce::Button::buttonNormal;

                    if (button->isEnabled() && button->isVisible())
                        state = isOver && isDown ? juce::Button::buttonDown
                              : isOver           ? juce::Button::buttonOver
                                                 : juce::Button::buttonNormal;

                    button->setState (state);
                }

                tellButtons (*child);
            }
        }

        juce::MouseEvent eventFor (juce::Component& c, juce::int64 timeMs, juce::ModifierKeys mods) const
        {
            const auto at = c.getLocalPoint (&root, position);
            const auto downAt = c.getLocalPoint (&root, downPosition);
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time (timeMs), downAt,
                                     juce::Time (downTimeMs), 1, wasDragged);
        }

        static inline const juce::ModifierKeys held { juce::ModifierKeys::leftButtonModifier };

        juce::Component& root;
        Point position { -100.0f, -100.0f };  // off the window
        juce::Component::SafePointer<juce::Component> under, pressed;
        Point downPosition;
        juce::int64 downTimeMs = 0;
        bool wasDragged = false;
    };

    //==============================================================================
    /** The chrome's control strip band in a window of its own: the strip stands in the band's width
        less the chrome's margins, as high as it asks to be for that width within the room the window
        leaves it, at the bottom; above it a plain stand-in for the view, which gives up or takes
        back rows as the strip's height changes. Like the chrome, it hides a strip that gets no
        height, and lays out and repaints itself whole when the strip's height changes or its tab
        is hidden or shown. */
    class StripBand : public juce::Component
    {
    public:
        StripBand() { setOpaque (true); }

        void hold (juce::Component& stripToHold, ControlStrip& asStrip)
        {
            strip = &stripToHold;
            controlStrip = &asStrip;
            controlStrip->onHeightChanged = [this] { stripChangedHeight(); };
            addChildComponent (*strip);

            // As the chrome does when it joins the editor: the strip's sliders take their value boxes
            // from the window's look-and-feel.
            strip->sendLookAndFeelChange();
            layOut();
            repaint();
        }

        void release()
        {
            if (strip != nullptr)
            {
                controlStrip->onHeightChanged = nullptr;
                removeChildComponent (strip);
            }

            strip = nullptr;
            controlStrip = nullptr;
        }

        /** The window's width, and the height the strip may take (what the view above spares): a
            window of the same size does nothing. */
        void setWindow (int width, int roomForStrip)
        {
            room = roomForStrip;
            setSize (width, viewHeight + room);
        }

        int getRoomForStrip() const noexcept { return room; }

        void setTabShown (bool shouldShow)
        {
            tabShown = shouldShow;
            layOut();
            repaint();
        }

        void resized() override
        {
            layOut();
            repaint();
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (Palette::contentBackground);
            const auto band = getLocalBounds().removeFromBottom (stripHeight);

            if (band.isEmpty())
                return;

            g.setColour (Palette::panel);
            g.fillRect (band);
            g.setColour (Palette::surfaceRaised);
            g.drawHorizontalLine (band.getY(), (float) band.getX(), (float) band.getRight());
        }

        static constexpr int viewHeight = 16;

    private:
        int heightAsked() const
        {
            const auto stripWidth = std::max (0, getWidth() - 2 * ScopeAppChrome::margin);
            return controlStrip != nullptr ? controlStrip->getHeightForWidth (stripWidth, room) : 0;
        }

        void stripChangedHeight()
        {
            if (heightAsked() == stripHeight)
                return;

            layOut();
            repaint();
        }

        void layOut()
        {
            stripHeight = heightAsked();

            if (strip == nullptr)
                return;

            const auto area = getLocalBounds().removeFromBottom (stripHeight).reduced (ScopeAppChrome::margin, 0);
            strip->setBounds (area);
            strip->setVisible (tabShown && ! area.isEmpty());
        }

        juce::Component* strip = nullptr;
        ControlStrip* controlStrip = nullptr;
        int room = 124;
        int stripHeight = 0;
        bool tabShown = true;
    };

    //==============================================================================
    /** What every strip's scene has: the window's look-and-feel, the band that holds the strip, the
        mouse and a clock for its events. Steps go through act(), which does what a window does
        after anything happened in it. */
    struct StripScene
    {
        StripScene()
        {
            band.setLookAndFeel (&lookAndFeel);
            band.setWindow (1080, 124);
        }

        ~StripScene() { band.setLookAndFeel (nullptr); }

        juce::Component& component() { return band; }

        template <typename Scene>
        static void act (Scene& s, const std::function<void (Scene&)>& f)
        {
            f (s);
            s.pointer.settle (s.clockMs);
        }

        juce::int64 nextEventTime() { return clockMs += 16; }

        VantorLookAndFeel lookAndFeel;
        StripBand band;
        Pointer pointer { band };
        juce::int64 clockMs = 1'000'000;
    };

    /** A step of a strip's scene, which acts as a window does after it. */
    template <typename Scene>
    editortest::NamedStep<Scene> named (const juce::String& name, std::function<void (Scene&)> f)
    {
        return editortest::named<Scene> (name, [f] (Scene& s) { StripScene::act (s, f); });
    }

    //==============================================================================
    // Inputs every strip takes: the mouse, the window's size and the room it leaves the strip, the
    // tab hidden and shown.

    /** A control of the strip by name, found afresh whenever a step needs it. */
    template <typename Scene>
    struct Place
    {
        const char* name;
        std::function<juce::Component& (Scene&)> find;
    };

    // Where on a control: its centre, its edges and corners, and just beyond its ends.
    struct Spot
    {
        const char* name;
        float x, y;
    };

    const Spot spots[] { { "centre", 0.5f, 0.5f }, { "left edge", 0.0f, 0.5f }, { "right edge", 0.999f, 0.5f },
                         { "top left", 0.0f, 0.0f }, { "bottom right", 0.999f, 0.999f }, { "a quarter in", 0.25f, 0.5f },
                         { "three quarters in", 0.75f, 0.5f }, { "just left of it", -0.05f, 0.5f },
                         { "just right of it", 1.05f, 0.5f } };

    /** The spot on the control, in the window. */
    template <typename Scene>
    Point pointOn (Scene& s, juce::Component& control, const Spot& spot)
    {
        const auto area = s.band.getLocalArea (&control, control.getLocalBounds()).toFloat();
        return { area.getX() + spot.x * area.getWidth(), area.getY() + spot.y * area.getHeight() };
    }

    template <typename Scene>
    std::vector<editortest::InputLine<Scene>> mouseInputs (std::vector<Place<Scene>> places, std::size_t weightOnControls)
    {
        using editortest::from;
        using editortest::uniformIn;

        const auto move = [] (Scene& s, Point p) { s.pointer.moveTo (p, s.nextEventTime()); };

        return {
            { "the mouse moves onto a control: its centre, edges, corners, just beyond it", weightOnControls,
              from<Scene> (rc::gen::pair (uniformIn<std::size_t> (0, places.size()), uniformIn<std::size_t> (0, std::size (spots))),
                           [places, move] (std::pair<std::size_t, std::size_t> which)
              {
                  const auto place = places[which.first];
                  const auto spot = spots[which.second];
                  return named<Scene> (juce::String ("mouse to ") + place.name + ", " + spot.name,
                                       [place, spot, move] (Scene& s) { move (s, pointOn (s, place.find (s), spot)); });
              }) },
            { "a click on a control: the mouse goes there, presses and releases", weightOnControls / 2,
              from<Scene> (rc::gen::pair (uniformIn<std::size_t> (0, places.size()), uniformIn<std::size_t> (0, std::size (spots))),
                           [places, move] (std::pair<std::size_t, std::size_t> which)
              {
                  const auto place = places[which.first];
                  const auto spot = spots[which.second];
                  return named<Scene> (juce::String ("click on ") + place.name + ", " + spot.name, [place, spot, move] (Scene& s)
                  {
                      move (s, pointOn (s, place.find (s), spot));
                      s.pointer.press (s.nextEventTime());
                      s.pointer.release (s.nextEventTime());
                  });
              }) },
            { "the mouse moves anywhere in the window or beyond it", 2,
              from<Scene> (rc::gen::pair (uniformIn (-30, 1120), uniformIn (-30, 170)), [move] (std::pair<int, int> p)
              {
                  return named<Scene> ("mouse to " + juce::String (p.first) + ", " + juce::String (p.second),
                                       [p, move] (Scene& s) { move (s, { (float) p.first, (float) p.second }); });
              }) },
            { "the mouse moves by a step, a drag while pressed: past a slider's end and on", 5,
              from<Scene> (rc::gen::element (-400, -60, -20, -3, 3, 20, 60, 400), [move] (int dx)
              {
                  return named<Scene> ("mouse by " + juce::String (dx) + " px", [dx, move] (Scene& s)
                  {
                      move (s, s.pointer.getPosition() + Point ((float) dx, 0.0f));
                  });
              }) },
            { "the mouse moves off a control's row, up or down", 1,
              from<Scene> (rc::gen::element (-30, 30), [move] (int dy)
              {
                  return named<Scene> ("mouse by " + juce::String (dy) + " px down", [dy, move] (Scene& s)
                  {
                      move (s, s.pointer.getPosition() + Point (0.0f, (float) dy));
                  });
              }) },
            { "a press", 3, rc::gen::just (named<Scene> ("press", [] (Scene& s) { s.pointer.press (s.nextEventTime()); })) },
            { "a release", 3, rc::gen::just (named<Scene> ("release", [] (Scene& s) { s.pointer.release (s.nextEventTime()); })) },
            { "a click where the mouse is: a press and its release", 6, rc::gen::just (named<Scene> ("click", [] (Scene& s)
              {
                  s.pointer.press (s.nextEventTime());
                  s.pointer.release (s.nextEventTime());
              })) },
            { "the wheel, up or down", 2, from<Scene> (rc::gen::element (-1.0f, -0.1f, 0.1f, 1.0f), [] (float dy)
              {
                  return named<Scene> ("wheel " + juce::String (dy), [dy] (Scene& s) { s.pointer.wheel (dy, s.nextEventTime()); });
              }) },
            { "the mouse leaves the window", 1,
              rc::gen::just (named<Scene> ("mouse leaves", [move] (Scene& s) { move (s, { -100.0f, -100.0f }); })) },
        };
    }

    /** Widths at which the strip takes one row, one pixel short of it, or wraps into rows; rooms for
        five rows, four, three, two, one and none. */
    template <typename Scene>
    std::vector<editortest::InputLine<Scene>> windowInputs (std::function<int (Scene&)> oneRowStripWidth)
    {
        using editortest::from;

        return {
            { "the window's width: the strip in one row, one pixel short of it, or wrapped", 2,
              from<Scene> (rc::gen::element (0, 1, 1080, 760, 480, 300, 120), [oneRowStripWidth] (int choice)
              {
                  const auto name = choice == 0 ? juce::String ("where one row just fits")
                                  : choice == 1 ? juce::String ("one pixel short of one row")
                                                : juce::String (choice) + " px";
                  return named<Scene> ("window width " + name, [choice, oneRowStripWidth] (Scene& s)
                  {
                      const auto oneRow = oneRowStripWidth (s) + 2 * ScopeAppChrome::margin;
                      const auto width = choice == 0 ? oneRow : choice == 1 ? oneRow - 1 : choice;
                      s.band.setWindow (width, s.band.getRoomForStrip());
                  });
              }) },
            { "the room the window leaves the strip: rows drop", 2,
              from<Scene> (rc::gen::element (124, 100, 76, 52, 40, 20), [] (int room)
              {
                  return named<Scene> ("room for the strip " + juce::String (room) + " px",
                                       [room] (Scene& s) { s.band.setWindow (s.band.getWidth(), room); });
              }) },
            { "its tab hidden and shown", 1, from<Scene> (rc::gen::arbitrary<bool>(), [] (bool shown)
              {
                  return named<Scene> (shown ? "tab shown" : "tab hidden", [shown] (Scene& s) { s.band.setTabShown (shown); });
              }) },
        };
    }

    /** One setting of a saved state, as the processor reads it back. */
    struct SavedSetting
    {
        const char* name;
        double value;
    };

    /** A saved state with one of the settings, loaded while the window is open. */
    template <typename Scene>
    editortest::InputLine<Scene> savedStateLoaded (std::vector<SavedSetting> settings, std::size_t weight)
    {
        return { "a saved state loaded while the window is open", weight,
                 editortest::from<Scene> (editortest::uniformIn<std::size_t> (0, settings.size()), [settings] (std::size_t i)
                 {
                     const auto setting = settings[i];
                     return named<Scene> (juce::String ("saved state: ") + setting.name + " " + juce::String (setting.value), [setting] (Scene& s)
                     {
                         juce::ValueTree tree ("SETTINGS");
                         tree.setProperty (setting.name, setting.value, nullptr);
                         SavedSettings::read (s.processor, tree);
                     });
                 }) };
    }

    /** Types into a slider's value box and presses return. */
    void typeInto (juce::Slider& slider, const juce::String& text)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                box->setText (text, juce::sendNotificationSync);
    }

    const char* const typedTexts[] { "0.4", "-0.5", "55", "5", "-5", "1000", "-1000", "abc", "", "nan" };
}

//==============================================================================
namespace
{
    /** The spectrum strip on a processor's analyser, which a saved state may change under it. */
    struct SpectrumScene : StripScene
    {
        SpectrumScene() { open(); }

        ~SpectrumScene() { band.release(); }

        /** The window opens (again): a new strip reads the analyser's settings. */
        void open()
        {
            band.release();
            controls = std::make_unique<SpectrumControls> (&processor.spectrumAnalyser);
            band.hold (*controls, *controls);
        }

        int oneRowWidth() const { return SpectrumControls::oneRowWidth (controls->measureGroups()); }

        TembraAudioProcessor processor;
        std::unique_ptr<SpectrumControls> controls;
    };

    std::vector<Place<SpectrumScene>> spectrumPlaces()
    {
        using S = SpectrumScene;
        std::vector<Place<S>> places;
        const char* const chipNames[] { "RES LOW", "RES MED", "RES HIGH", "SPEED FAST", "SPEED MED", "SPEED SLOW",
                                        "SMOOTH OFF", "SMOOTH 1/12", "SMOOTH 1/6", "SMOOTH 1/3", "SLOPE 0", "SLOPE 3",
                                        "SLOPE 4.5", "RANGE 60", "RANGE 90", "RANGE 120" };
        const int groupOf[] { 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4 };
        const int chipOf[] { 0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 0, 1, 2, 0, 1, 2 };

        for (std::size_t i = 0; i < std::size (chipNames); ++i)
            places.push_back ({ chipNames[i], [g = groupOf[i], c = chipOf[i]] (S& s) -> juce::Component&
                                { return *s.controls->getGroups()[g]->chips[c]; } });

        places.push_back ({ "PEAK", [] (S& s) -> juce::Component& { return s.controls->getPeakButton(); } });
        places.push_back ({ "the REF list", [] (S& s) -> juce::Component& { return s.controls->getGenreBox(); } });
        places.push_back ({ "FREEZE", [] (S& s) -> juce::Component& { return s.controls->getFreezeButton(); } });
        places.push_back ({ "the strip", [] (S& s) -> juce::Component& { return *s.controls; } });
        return places;
    }

    std::vector<editortest::InputLine<SpectrumScene>> spectrumInputs()
    {
        using S = SpectrumScene;
        using editortest::from;

        // Mostly what the chips themselves write (a preset saved from this strip), and some that
        // no chip writes (an older or damaged state).
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const std::vector<SavedSetting> settings {
            { "fftOrder", 10 }, { "fftOrder", 11 }, { "fftOrder", 12 }, { "fftOrder", 99 },
            { "speed", 0 }, { "speed", 1 }, { "speed", 2 },
            { "smoothing", 0 }, { "smoothing", 1.0 / 12.0 }, { "smoothing", 1.0 / 3.0 }, { "smoothing", 0.1 }, { "smoothing", nan },
            { "slope", 0 }, { "slope", 3 }, { "slope", 4.5 }, { "slope", 1.5 },
            { "minDb", -60 }, { "minDb", -90 }, { "minDb", -120 }, { "minDb", -200 },
            { "peakHold", 0 }, { "peakHold", 1 }, { "refGenre", -1 }, { "refGenre", 2 }, { "refGenre", 17 } };

        return editortest::joined<S> ({
            { editortest::windowPaints<S> (8), editortest::theLastInputAgain<S> (4) },
            mouseInputs<S> (spectrumPlaces(), 10),
            {
                { "the REF list's menu picks an item (or a saved index shows none)", 2,
                  from<S> (editortest::uniformIn (0, SpectrumControls::numGenreItems + 1), [] (int id)
                  {
                      return named<S> ("REF list picks item " + juce::String (id), [id] (S& s)
                      {
                          s.controls->getGenreBox().setSelectedId (id, juce::sendNotificationSync);
                      });
                  }) },
                savedStateLoaded<S> (settings, 2),
                { "the window closes and opens again: a new strip reads the analyser", 1,
                  rc::gen::just (named<S> ("window reopens", [] (S& s) { s.open(); })) },
            },
            windowInputs<S> ([] (S& s) { return s.oneRowWidth(); }),
        });
    }
}

// Any sequence of the spectrum strip's inputs leaves the window's picture, repainted only where
// something asked, equal to a fresh strip's whole paint after the same inputs.
TEST (ControlStripsRepaint, SpectrumStripAnyOrderOfInputsLeavesNoStalePixel)
{
    editortest::checkEveryOrderOfInputs (spectrumInputs(), { 900, 40, { 0.16, 190, 16 } });
}

//==============================================================================
namespace
{
    /** The scope strip on a processor's capture, with the view it writes to. */
    struct ScopeScene : StripScene
    {
        ScopeScene() { open(); }

        ~ScopeScene() { band.release(); }

        /** The window opens (again): a new view starts with persistence off, a new strip reads the
            capture's settings. */
        void open()
        {
            band.release();
            controls.reset();
            view = std::make_unique<ScopeView> (&processor.scopeCapture);
            view->stopTimer();
            controls = std::make_unique<ScopeControls> (&processor.scopeCapture, view.get());
            band.hold (*controls, *controls);
        }

        int oneRowWidth() const { return ScopeControls::oneRowWidth; }

        TembraAudioProcessor processor;
        std::unique_ptr<ScopeView> view;
        std::unique_ptr<ScopeControls> controls;
    };

    std::vector<editortest::InputLine<ScopeScene>> scopeInputs()
    {
        using S = ScopeScene;
        using editortest::from;

        const std::vector<Place<S>> places {
            { "TIME/DIV", [] (S& s) -> juce::Component& { return s.controls->getTimeWindowSlider(); } },
            { "the trigger level", [] (S& s) -> juce::Component& { return s.controls->getTriggerLevelSlider(); } },
            { "the trigger switch", [] (S& s) -> juce::Component& { return s.controls->getTriggerToggle(); } },
            { "the persistence switch", [] (S& s) -> juce::Component& { return s.controls->getPersistenceToggle(); } },
            { "the L / R switch", [] (S& s) -> juce::Component& { return s.controls->getSplitToggle(); } },
            { "the strip", [] (S& s) -> juce::Component& { return *s.controls; } },
        };

        const std::vector<SavedSetting> settings { { "trigger", 0 }, { "trigger", 1 }, { "triggerLevel", -0.6 },
                                              { "triggerLevel", 1 }, { "triggerLevel", 5 } };

        return editortest::joined<S> ({
            { editortest::windowPaints<S> (8), editortest::theLastInputAgain<S> (4) },
            mouseInputs<S> (places, 10),
            {
                { "a value typed into a slider's box: in range, beyond its ends, not a number", 2,
                  from<S> (rc::gen::pair (rc::gen::arbitrary<bool>(), editortest::uniformIn<std::size_t> (0, std::size (typedTexts))),
                           [] (std::pair<bool, std::size_t> which)
                  {
                      const auto text = juce::String (typedTexts[which.second]);
                      return named<S> (juce::String (which.first ? "TIME/DIV" : "the trigger level") + " typed \"" + text + "\"",
                                       [isTime = which.first, text] (S& s)
                      {
                          typeInto (isTime ? s.controls->getTimeWindowSlider() : s.controls->getTriggerLevelSlider(), text);
                      });
                  }) },
                savedStateLoaded<S> (settings, 1),
                { "the window closes and opens again: a new strip reads the capture", 1,
                  rc::gen::just (named<S> ("window reopens", [] (S& s) { s.open(); })) },
            },
            windowInputs<S> ([] (S& s) { return s.oneRowWidth(); }),
        });
    }
}

// Any sequence of the scope strip's inputs leaves the window's picture, repainted only where
// something asked, equal to a fresh strip's whole paint after the same inputs.
TEST (ControlStripsRepaint, ScopeStripAnyOrderOfInputsLeavesNoStalePixel)
{
    editortest::checkEveryOrderOfInputs (scopeInputs(), { 1200, 40, { 0.08, 280, 30 } });
}

//==============================================================================
namespace
{
    /** The stereo strip with the view whose mode it chooses and the meter whose smoothing it sets. */
    struct StereoScene : StripScene
    {
        StereoScene() { open(); }

        ~StereoScene() { band.release(); }

        /** The window opens (again): a new view starts in LISSAJOUS, a new strip at DECAY 56. */
        void open()
        {
            band.release();
            controls.reset();
            view = std::make_unique<StereoView> (&processor.lissajousFeed, &processor.correlationMeter, &processor.bandWidthAnalyser);
            view->stopTimer();
            controls = std::make_unique<StereoControls> (view.get(), &processor.correlationMeter);
            band.hold (*controls, *controls);
        }

        int oneRowWidth() const { return StereoControls::oneRowWidth(); }

        TembraAudioProcessor processor;
        std::unique_ptr<StereoView> view;
        std::unique_ptr<StereoControls> controls;
    };

    std::vector<editortest::InputLine<StereoScene>> stereoInputs()
    {
        using S = StereoScene;
        using editortest::from;

        const std::vector<Place<S>> places {
            { "LISSAJOUS", [] (S& s) -> juce::Component& { return s.controls->getLissajousChip(); } },
            { "MID / SIDE", [] (S& s) -> juce::Component& { return s.controls->getMidSideChip(); } },
            { "DECAY", [] (S& s) -> juce::Component& { return s.controls->getDecaySlider(); } },
            { "the strip", [] (S& s) -> juce::Component& { return *s.controls; } },
        };

        return editortest::joined<S> ({
            { editortest::windowPaints<S> (8), editortest::theLastInputAgain<S> (4) },
            mouseInputs<S> (places, 10),
            {
                { "a value typed into DECAY's box: in range, beyond its ends, not a number", 2,
                  from<S> (editortest::uniformIn<std::size_t> (0, std::size (typedTexts)), [] (std::size_t i)
                  {
                      const auto text = juce::String (typedTexts[i]);
                      return named<S> ("DECAY typed \"" + text + "\"", [text] (S& s) { typeInto (s.controls->getDecaySlider(), text); });
                  }) },
                { "the window closes and opens again: a new view and strip", 1,
                  rc::gen::just (named<S> ("window reopens", [] (S& s) { s.open(); })) },
            },
            windowInputs<S> ([] (S& s) { return s.oneRowWidth(); }),
        });
    }
}

// Any sequence of the stereo strip's inputs leaves the window's picture, repainted only where
// something asked, equal to a fresh strip's whole paint after the same inputs.
TEST (ControlStripsRepaint, StereoStripAnyOrderOfInputsLeavesNoStalePixel)
{
    editortest::checkEveryOrderOfInputs (stereoInputs(), { 1000, 40, { 0.13, 230, 25 } });
}

//==============================================================================
namespace
{
    SessionTrackInfo sessionTrack (juce::int64 lomId, int index, const juce::String& name)
    {
        SessionTrackInfo info;
        info.lomId = lomId;
        info.index = index;
        info.name = name;
        return info;
    }

    /** Sessions the script may report: tracks come, go, are renamed (a name too long for the
        status) or have none, and the list empties. */
    const std::vector<std::pair<const char*, std::vector<SessionTrackInfo>>>& sessions()
    {
        static const std::vector<std::pair<const char*, std::vector<SessionTrackInfo>>> all {
            { "Kick, Bass", { sessionTrack (11, 0, "Kick"), sessionTrack (12, 1, "Bass") } },
            { "Kick, Bass, Keys", { sessionTrack (11, 0, "Kick"), sessionTrack (12, 1, "Bass"), sessionTrack (13, 2, "Keys") } },
            { "Bass alone", { sessionTrack (12, 0, "Bass") } },
            { "no tracks", {} },
            { "Kick renamed long", { sessionTrack (11, 0, "Kick drum bus with a name longer than the status has room for"),
                                     sessionTrack (12, 1, "Bass") } },
            { "Kick and an unnamed track", { sessionTrack (11, 0, "Kick"), sessionTrack (14, 2, {}) } },
        };

        return all;
    }

    /** What the editor holds for the room: the bridge (never started here, so commands wait in
        its queue), the capture controller on the scene's clock, the view and the strip. */
    struct RoomWindow
    {
        RoomWindow (TembraAudioProcessor& processor, std::function<juce::int64()> clock)
            : controller (&bridge, &processor, &processor.roomModel),
              view (&processor.roomModel),
              controls (&view, &processor.roomModel, &controller)
        {
            controller.setClock (std::move (clock));
        }

        // As the editor does when it closes.
        ~RoomWindow() { controller.cancelMeasurement(); }

        vantor::TcpBridgeClient bridge;
        vantor::RoomCaptureController controller;
        RoomView view;
        RoomControls controls;
    };

    /** The room strip with the processor's room model, and the window's controller and view. */
    struct RoomScene : StripScene
    {
        RoomScene()
        {
            processor.roomModel.syncWithSession (sessions()[0].second);
            open();
        }

        ~RoomScene() { band.release(); }

        /** The window opens (again): a new view and controller, a new strip that lists the session. */
        void open()
        {
            band.release();
            window.reset();
            window = std::make_unique<RoomWindow> (processor, [this] { return controllerClockMs; });
            band.hold (window->controls, window->controls);
        }

        RoomControls& controls() { return window->controls; }
        vantor::RoomCaptureController& controller() { return window->controller; }
        int oneRowWidth() const { return RoomControls::oneRowWidth(); }

        TembraAudioProcessor processor;
        std::unique_ptr<RoomWindow> window;
        juce::int64 controllerClockMs = 50'000;
    };

    std::vector<editortest::InputLine<RoomScene>> roomInputs()
    {
        using S = RoomScene;
        using State = vantor::RoomCaptureController::CaptureState;
        using editortest::from;

        std::vector<Place<S>> places;
        const char* const chipNames[] { "STUDIO", "CLUB", "BOOTH", "VOID" };

        for (int i = 0; i < 4; ++i)
            places.push_back ({ chipNames[i], [i] (S& s) -> juce::Component& { return s.controls().getChip (i); } });

        places.push_back ({ "RESET VIEW", [] (S& s) -> juce::Component& { return s.controls().getResetViewButton(); } });
        places.push_back ({ "NODE SIZE", [] (S& s) -> juce::Component& { return s.controls().getNodeSizeSlider(); } });
        places.push_back ({ "the track list", [] (S& s) -> juce::Component& { return s.controls().getTrackCombo(); } });
        places.push_back ({ "MEASURE", [] (S& s) -> juce::Component& { return s.controls().getMeasureButton(); } });
        places.push_back ({ "the status", [] (S& s) -> juce::Component& { return s.controls().getStatusLabel(); } });
        places.push_back ({ "the strip", [] (S& s) -> juce::Component& { return s.controls(); } });

        return editortest::joined<S> ({
            { editortest::windowPaints<S> (8), editortest::theLastInputAgain<S> (4),
              { "the strip's 250 ms tick: it reads the controller", 6,
                rc::gen::just (named<S> ("strip tick", [] (S& s) { s.controls().updateStatus(); })), true } },
            mouseInputs<S> (places, 10),
            {
                { "the track list's menu picks a track, or none", 3, from<S> (editortest::uniformIn (0, 4), [] (int id)
                  {
                      return named<S> ("track list picks item " + juce::String (id), [id] (S& s)
                      {
                          s.controls().getTrackCombo().setSelectedId (id, juce::sendNotificationSync);
                      });
                  }) },
                { "a track picked and MEASURE clicked: a measurement starts", 3, from<S> (editortest::uniformIn (1, 4), [] (int id)
                  {
                      return named<S> ("track list picks item " + juce::String (id) + ", click on MEASURE", [id] (S& s)
                      {
                          s.controls().getTrackCombo().setSelectedId (id, juce::sendNotificationSync);
                          s.pointer.moveTo (pointOn (s, s.controls().getMeasureButton(), spots[0]), s.nextEventTime());
                          s.pointer.press (s.nextEventTime());
                          s.pointer.release (s.nextEventTime());
                      });
                  }) },
                { "the session changes: tracks come, go, are renamed; the list empties", 2,
                  from<S> (editortest::uniformIn<std::size_t> (0, sessions().size()), [] (std::size_t i)
                  {
                      return named<S> (juce::String ("session: ") + sessions()[i].first, [i] (S& s)
                      {
                          s.processor.roomModel.syncWithSession (sessions()[i].second);
                      });
                  }) },
                { "a measurement arrives for a track (a restored state)", 1, from<S> (rc::gen::element<juce::int64> (11, 12, 14), [] (juce::int64 id)
                  {
                      return named<S> ("measurement for track " + juce::String (id), [id] (S& s)
                      {
                          TrackMeasurement m;
                          m.level = -12.0f;
                          s.processor.roomModel.storeMeasurement (id, m);
                      });
                  }) },
                { "the capture controller's tick, its clock moved on: waiting, capturing, stored, timed out", 4,
                  from<S> (rc::gen::element<juce::int64> (66, 1000, 6000, 3000, 13000), [] (juce::int64 ms)
                  {
                      return named<S> ("controller tick after " + juce::String (ms) + " ms", [ms] (S& s)
                      {
                          s.controllerClockMs += ms;
                          s.controller().timerCallback();
                      });
                  }) },
                { "the measurement is cut short", 1,
                  rc::gen::just (named<S> ("measurement cancelled", [] (S& s) { s.controller().cancelMeasurement(); })) },
                { "the script refuses the measurement's solo", 1, rc::gen::just (named<S> ("solo refused", [] (S& s)
                  {
                      // What the controller does with a failed ack of its solo command.
                      auto& c = s.controller();

                      if (c.state == State::waitingForSignal || c.state == State::capturing)
                      {
                          c.refusedLomId = c.targetLomId;
                          c.cancelMeasurement();
                      }
                  })) },
                { "the window closes and opens again: a new view, controller and strip", 1,
                  rc::gen::just (named<S> ("window reopens", [] (S& s) { s.open(); })) },
            },
            windowInputs<S> ([] (S& s) { return s.oneRowWidth(); }),
        });
    }
}

// Any sequence of the room strip's inputs leaves the window's picture, repainted only where
// something asked, equal to a fresh strip's whole paint after the same inputs.
TEST (ControlStripsRepaint, RoomStripAnyOrderOfInputsLeavesNoStalePixel)
{
    editortest::checkEveryOrderOfInputs (roomInputs(), { 1200, 40, { 0.18, 200, 15 } });
}
