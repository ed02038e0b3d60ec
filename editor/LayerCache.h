#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component's static picture (backgrounds, grids, scales and their labels), drawn once into an
    image at the screen's pixel scale and then copied, until the size, the scale or a setting the
    picture depends on changes (the owner calls invalidate()). A picture that covers every pixel
    gives the same pixels as drawing it in place over anything; one with transparent parts does so
    only over transparent pixels (a component rendered on its own). Message thread. */
class LayerCache
{
public:
    void invalidate() noexcept { valid = false; }

    /** Frees the picture (a hidden view keeps none); the next paint draws it again. */
    void release() noexcept
    {
        image = {};
        valid = false;
    }

    bool holdsPicture() const noexcept { return image.isValid(); }

    /** Draws the picture at the component's origin, first redrawing it with draw (Graphics&) when
        it is out of date. An opaque picture is kept without alpha, which a window's own opaque
        image takes as a plain copy. */
    template <typename Draw>
    void paint (juce::Graphics& g, int width, int height, bool opaque, Draw&& draw)
    {
        if (width <= 0 || height <= 0)
            return;

        auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

        if (! std::isfinite (scale) || scale <= 0.0f)
            scale = 1.0f;

        const auto pixelWidth = juce::roundToInt ((float) width * scale);
        const auto pixelHeight = juce::roundToInt ((float) height * scale);

        const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;

        if (! valid || ! juce::exactlyEqual (scale, imageScale) || image.getWidth() != pixelWidth
            || image.getHeight() != pixelHeight || image.getFormat() != format)
        {
            if (image.getWidth() != pixelWidth || image.getHeight() != pixelHeight || image.getFormat() != format)
                image = juce::Image (format, pixelWidth, pixelHeight, true, juce::SoftwareImageType());
            else
                image.clear (image.getBounds());

            juce::Graphics imageGraphics (image);
            imageGraphics.addTransform (juce::AffineTransform::scale (scale));
            draw (imageGraphics);
            imageScale = scale;
            valid = true;
        }

        if (juce::exactlyEqual (scale, 1.0f))
        {
            g.drawImageAt (image, 0, 0);
            return;
        }

        // A component whose origin falls between physical pixels (86 px down at 125 %) meets its
        // picture off the pixel grid. Smooth resampling there covers a pixel cut by a repaint's
        // edge less than fully, so a partial repaint leaves a seam a whole one does not; the
        // nearest pixel gives the same picture whole or in parts.
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
    }

private:
    juce::Image image;
    float imageScale = 1.0f;
    bool valid = false;
};
