#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

/** Helpers for tests that render components into images and read solid-fill pixels back. */
namespace PixelTesting
{
    /** Software-rendered snapshot of a component at its current size, on a transparent background. */
    inline juce::Image render (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true,
                           juce::SoftwareImageType());
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    /** Renders a drawing function into a transparent image of the given size. */
    template <typename Draw>
    juce::Image render (int width, int height, Draw&& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    /** Compared premultiplied, as the image stores them: a faint pixel's colour channels carry only
        as much precision as its alpha. */
    inline int largestChannelDifference (juce::Colour a, juce::Colour b)
    {
        const auto pa = a.getPixelARGB(), pb = b.getPixelARGB();

        return std::max ({ std::abs ((int) pa.getAlpha() - (int) pb.getAlpha()),
                           std::abs ((int) pa.getRed() - (int) pb.getRed()),
                           std::abs ((int) pa.getGreen() - (int) pb.getGreen()),
                           std::abs ((int) pa.getBlue() - (int) pb.getBlue()) });
    }

    /** Solid fills come out of the 8-bit renderer within a couple of steps of the exact blend
        (premultiplied storage and per-layer rounding); anything further is a different colour. */
    constexpr int fillTolerance = 3;

    inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                               int tolerance = fillTolerance)
    {
        const auto actual = image.getPixelAt (x, y);

        if (largestChannelDifference (actual, expected) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                             << actual.toDisplayString (true) << ", expected "
                                             << expected.toDisplayString (true);
    }

    /** Every pixel of the area has the colour (solid fills only). */
    inline ::testing::AssertionResult areaIs (const juce::Image& image, juce::Rectangle<int> area, juce::Colour expected,
                                              int tolerance = fillTolerance)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (auto result = pixelIs (image, x, y, expected, tolerance); ! result)
                    return result << " in area " << area.toString();

        return ::testing::AssertionSuccess();
    }

    /** The columns (or rows) that hold any pixel with visible ink, as a range over x (or y). */
    inline juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> area, juce::uint8 minAlpha = 40)
    {
        int first = -1, last = -1;

        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (image.getPixelAt (x, y).getAlpha() >= minAlpha)
                {
                    if (first < 0)
                        first = x;

                    last = x;
                    break;
                }

        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }

    inline juce::Range<int> inkRows (const juce::Image& image, juce::Rectangle<int> area, juce::uint8 minAlpha = 40)
    {
        int first = -1, last = -1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= minAlpha)
                {
                    if (first < 0)
                        first = y;

                    last = y;
                    break;
                }

        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }

    /** A mouse event at a position of the component, as the framework would deliver it: a scaled
        window gives fractional positions. */
    template <typename Number>
    juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<Number> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now,
                                 position.toFloat(), now, 1, false);
    }

    /** The same at a whole pixel, which a braced pair of numbers names. */
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<int> position)
    {
        return mouseEventAt<int> (component, position);
    }

    /** Where the tests write the images they make, for a person to look at. */
    inline juce::File outputFile (const juce::String& name)
    {
        const auto dir = juce::File (TEMBRA_TEST_OUTPUT_DIR);
        dir.createDirectory();
        return dir.getChildFile (name);
    }

    inline bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }
}
