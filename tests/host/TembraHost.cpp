/*
 * Hosts the built plug-in through JUCE's VST3 format and shows its editor as a host would.
 * TembraHost scans the bundle for exactly one description and makes instances from it.
 * HostedEditor takes the editor from an instance and puts it in a desktop window. It reads back
 * what the X server shows of that window through separate Xlib connections, while pumpUntil runs
 * the message loop so the editor gets to paint. writeTestPng saves such captures.
 */
#include "tests/host/TembraHost.h"

#include <gtest/gtest.h>

TembraHost::TembraHost()
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());

    // With zero or several descriptions the failure is recorded without stopping the test, and
    // plugin keeps its default-constructed description.
    if (found.size() == 1)
        plugin = *found[0];
    else
        ADD_FAILURE() << "expected one plug-in in " << bundle().getFullPathName() << ", found " << found.size();
}

juce::File TembraHost::bundle()
{
    return juce::File (TEMBRA_VST3_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> TembraHost::createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    // On failure, error receives the format's reason; the failure below does not stop the test,
    // and null is returned.
    auto instance = format.createInstanceFromDescription (plugin, sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "could not instantiate Tembra: " << error;

    return instance;
}

bool writeTestPng (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::File (TEMBRA_TEST_OUTPUT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (name);
    // FileOutputStream appends to an existing file, so an older picture of the same name is
    // deleted first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

//==============================================================================
// Xlib after JUCE: its macros clash with JUCE's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress

class HostedEditor::Window : public juce::Component
{
public:
    explicit Window (juce::Component& content)
    {
        setOpaque (true);
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
        setTopLeftPosition (40, 40);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    ~Window() override
    {
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // The window follows its content, as a host's editor window does when the plug-in resizes.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            setSize (child->getWidth(), child->getHeight());
    }
};

HostedEditor::HostedEditor (juce::AudioPluginInstance& instance)
{
    // The pointer rests outside the editor, so no hover or tooltip shows in what is read back.
    juce::Desktop::setMousePosition (juce::Desktop::getInstance().getDisplays().getTotalBounds (false).getBottomRight() - juce::Point<int> (1, 1));

    pluginEditor.reset (instance.createEditorIfNeeded());

    // The window is made only when there is an editor, and it takes its size from that editor.
    if (pluginEditor != nullptr)
        window = std::make_unique<Window> (*pluginEditor);
}

HostedEditor::~HostedEditor()
{
    // As a host closes an editor: the plug-in's view is detached first, while the window that it
    // is embedded in still exists, then the window goes.
    pluginEditor.reset();
    window.reset();
}

void HostedEditor::resize (int width, int height)
{
    // Only the editor is sized here; the window follows through childBoundsChanged.
    if (pluginEditor != nullptr)
        pluginEditor->setSize (width, height);
}

bool HostedEditor::pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The condition is tested before each 10 ms turn of the loop, so a condition that already
    // holds returns at once without dispatching anything.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

juce::Rectangle<int> HostedEditor::shownArea() const
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    if (pluginEditor == nullptr || peer == nullptr)
        return {};

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    // The peer's native handle is the X window id, looked up here on a fresh connection.
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    ::Window child = 0;
    juce::Rectangle<int> area;

    // The area stays empty unless the window is viewable and its origin maps to root coordinates.
    // A 400 x 300 window whose corner sits at root (40, 40) gives {40, 40, 400, 300}.
    if (XGetWindowAttributes (display, handle, &attributes) != 0 && attributes.map_state == IsViewable
        && XTranslateCoordinates (display, handle, DefaultRootWindow (display), 0, 0, &x, &y, &child) != 0)
        area = { x, y, attributes.width, attributes.height };

    XCloseDisplay (display);
    return area;
}

juce::Image HostedEditor::capture() const
{
    const auto area = shownArea();

    if (area.isEmpty())
        return {};

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Image result;
    XSync (display, False);

    // Reading from the root window takes whatever the screen shows in that area, including other
    // windows on top. A null image leaves result empty.
    if (auto* ximage = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                  (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
        const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (ximage, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & ximage->red_mask) >> 16),
                                                           (juce::uint8) ((p & ximage->green_mask) >> 8),
                                                           (juce::uint8) (p & ximage->blue_mask)));
            }

        XDestroyImage (ximage);
    }

    XCloseDisplay (display);
    return result;
}
