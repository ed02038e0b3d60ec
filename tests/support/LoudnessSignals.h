#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <vector>

/** Test signals for the loudness tests: the EBU Tech 3341 / 3342 sine sequences and seeded noise,
    generated block by block so that long programmes need no big buffers. */
namespace loudness_signals
{
    struct Segment
    {
        double levelDbfs;  // peak level of the sine (or of the noise) in every channel
        double seconds;
    };

    inline std::vector<Segment> repeat (const std::vector<Segment>& pattern, int times)
    {
        std::vector<Segment> result;

        for (int i = 0; i < times; ++i)
            result.insert (result.end(), pattern.begin(), pattern.end());

        return result;
    }

    /** Fills a block with the samples from startSample on; each channel of the block is written. */
    using Generator = std::function<void (juce::AudioBuffer<float>& block, juce::int64 startSample)>;

    class Programme
    {
    public:
        Programme (std::vector<Segment> segmentsToUse, double sampleRateToUse)
            : segments (std::move (segmentsToUse)), sampleRate (sampleRateToUse)
        {
            juce::int64 end = 0;

            for (const auto& segment : segments)
            {
                end += (juce::int64) std::llround (segment.seconds * sampleRate);
                ends.push_back (end);
            }
        }

        juce::int64 totalSamples() const { return ends.empty() ? 0 : ends.back(); }

        /** Peak amplitude at a sample; 0 past the end. */
        double amplitudeAt (juce::int64 sample)
        {
            while (current < ends.size() && sample >= ends[current])
                ++current;

            return current < ends.size() ? std::pow (10.0, segments[current].levelDbfs / 20.0) : 0.0;
        }

    private:
        std::vector<Segment> segments;
        std::vector<juce::int64> ends;
        double sampleRate;
        size_t current = 0;
    };

    /** The same sine in every channel, phase continuous across segments (Tech 3341 / 3342 style). */
    inline Generator sineSequence (std::vector<Segment> segments, double sampleRate, double frequency = 1000.0)
    {
        auto programme = std::make_shared<Programme> (std::move (segments), sampleRate);

        return [programme, sampleRate, frequency] (juce::AudioBuffer<float>& block, juce::int64 start)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto n = start + i;
                const auto phase = 2.0 * juce::MathConstants<double>::pi * std::fmod (frequency * (double) n / sampleRate, 1.0);
                const auto value = (float) (programme->amplitudeAt (n) * std::sin (phase));

                for (int c = 0; c < block.getNumChannels(); ++c)
                    block.setSample (c, i, value);
            }
        };
    }

    /** Independent uniform white noise in each channel, peak level per segment, seeded. */
    inline Generator noiseSequence (std::vector<Segment> segments, double sampleRate, juce::int64 seed)
    {
        auto programme = std::make_shared<Programme> (std::move (segments), sampleRate);
        auto random = std::make_shared<juce::Random> (seed);

        return [programme, random] (juce::AudioBuffer<float>& block, juce::int64 start)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto amplitude = (float) programme->amplitudeAt (start + i);

                for (int c = 0; c < block.getNumChannels(); ++c)
                    block.setSample (c, i, amplitude * (random->nextFloat() * 2.0f - 1.0f));
            }
        };
    }

    inline juce::int64 samplesOf (const std::vector<Segment>& segments, double sampleRate)
    {
        return Programme (segments, sampleRate).totalSamples();
    }
}
