#include "core/RoomAnalysis.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace
{
    // The ECMAScript classes \s and \d of the default-name patterns, on bytes, in the "C" locale.
    bool isSpace (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    char toLowerAscii (char c) noexcept { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

    /** A forward-only reader over the name's bytes. The default-name language needs no backtracking:
        each optional part starts with a byte that nothing else may hold at that point. So a scan
        in one pass matches exactly what the regular expressions
            ^\s*(\d+\s*-\s*)?(midi|audio)(\s+\d+)?(\s*\[\d{4}-\d{2}-\d{2}[^\]]*\])?\s*$   (case ignored)
            \[\d{4}-\d{2}-\d{2}\s+\d{6}\]                                                 (searched)
        match, without the recursion per character that std::regex needs (a long name from the
        network would overflow the stack). */
    class Scanner
    {
    public:
        explicit Scanner (std::string_view textToScan) noexcept : text (textToScan) {}

        bool atEnd() const noexcept { return pos == text.size(); }

        size_t skipSpaces() noexcept { return skipWhile (isSpace); }
        size_t skipDigits() noexcept { return skipWhile (isDigit); }

        bool expect (char c) noexcept
        {
            if (pos >= text.size() || text[pos] != c)
                return false;

            ++pos;
            return true;
        }

        bool expectDigits (size_t count) noexcept
        {
            for (size_t i = 0; i < count; ++i, ++pos)
                if (pos >= text.size() || ! isDigit (text[pos]))
                    return false;

            return true;
        }

        bool expectWordIgnoringCase (std::string_view lowerCaseWord) noexcept
        {
            if (text.size() - pos < lowerCaseWord.size())
                return false;

            for (size_t i = 0; i < lowerCaseWord.size(); ++i)
                if (toLowerAscii (text[pos + i]) != lowerCaseWord[i])
                    return false;

            pos += lowerCaseWord.size();
            return true;
        }

        /** "\d{4}-\d{2}-\d{2}" */
        bool expectDate() noexcept
        {
            return expectDigits (4) && expect ('-') && expectDigits (2) && expect ('-') && expectDigits (2);
        }

        /** "[^c]*c" */
        bool skipPast (char c) noexcept
        {
            const auto found = text.find (c, pos);

            if (found == std::string_view::npos)
                return false;

            pos = found + 1;
            return true;
        }

    private:
        size_t skipWhile (bool (*predicate) (char) noexcept) noexcept
        {
            const auto start = pos;

            while (pos < text.size() && predicate (text[pos]))
                ++pos;

            return pos - start;
        }

        std::string_view text;
        size_t pos = 0;
    };

    bool matchesDefaultNamePattern (std::string_view name) noexcept
    {
        Scanner in (name);
        in.skipSpaces();

        if (in.skipDigits() > 0)
        {
            in.skipSpaces();

            if (! in.expect ('-'))
                return false;

            in.skipSpaces();
        }

        if (! (in.expectWordIgnoringCase ("midi") || in.expectWordIgnoringCase ("audio")))
            return false;

        // The number needs white space before it ("audio12" is not a default name).
        if (in.skipSpaces() > 0 && in.skipDigits() > 0)
            in.skipSpaces();

        if (in.expect ('['))
        {
            if (! (in.expectDate() && in.skipPast (']')))
                return false;

            in.skipSpaces();
        }

        return in.atEnd();
    }

    // Each candidate's run of white space follows its own date, so the runs never overlap and the
    // whole search stays linear.
    bool containsTakeStamp (std::string_view name) noexcept
    {
        for (auto start = name.find ('['); start != std::string_view::npos; start = name.find ('[', start + 1))
        {
            Scanner in (name.substr (start + 1));

            if (in.expectDate() && in.skipSpaces() > 0 && in.expectDigits (6) && in.expect (']'))
                return true;
        }

        return false;
    }

    // A band counts as at least this wide when overlaps are compared, so that very narrow
    // measurements do not turn a sliver of overlap into full masking.
    constexpr float minBandOctaves = 0.1f;

    // Level term: tracks within 4 dB mask fully, 10 dB apart not at all.
    constexpr float fullMaskingDb = 4.0f;
    constexpr float noMaskingDb = 10.0f;

    // Tracks apart in the stereo field still mask, but less.
    constexpr float separatedPanTerm = 0.4f;

    float spectralOverlapTerm (const RoomTrack& a, const RoomTrack& b, float lowHz, float highHz)
    {
        const auto narrower = std::min (std::log2 (a.high / a.low), std::log2 (b.high / b.low));
        return juce::jlimit (0.0f, 1.0f, std::log2 (highHz / lowHz) / std::max (minBandOctaves, narrower));
    }

    float levelTerm (const RoomTrack& a, const RoomTrack& b)
    {
        const auto d = std::abs (a.level - b.level);

        if (d <= fullMaskingDb)
            return 1.0f;

        if (d >= noMaskingDb)
            return 0.0f;

        return (noMaskingDb - d) / (noMaskingDb - fullMaskingDb);
    }

    float panTerm (const RoomTrack& a, const RoomTrack& b)
    {
        const auto [aLeft, aRight] = getPanExtent (a);
        const auto [bLeft, bRight] = getPanExtent (b);
        return bRight >= aLeft && aRight >= bLeft ? 1.0f : separatedPanTerm;
    }
}

//==============================================================================
bool isDefaultTrackName (const juce::String& name)
{
    if (! name.containsNonWhitespaceChars())
        return true;

    const std::string_view subject (name.toRawUTF8(), name.getNumBytesAsUTF8());
    return matchesDefaultNamePattern (subject) || containsTakeStamp (subject);
}

std::pair<float, float> findEnergyBandEdges (const std::vector<double>& weights,
                                             const std::vector<float>& frequencies,
                                             double lowFraction,
                                             double highFraction)
{
    const auto n = std::min (weights.size(), frequencies.size());

    if (n == 0)
        return { 0.0f, 0.0f };

    double total = 0.0;

    for (size_t i = 0; i < n; ++i)
        total += (double) frequencies[i] * weights[i];

    if (! (total > 0.0))
        return { 0.0f, 0.0f };

    auto low = frequencies.front();
    auto high = frequencies[n - 1];
    const auto lowTarget = total * lowFraction;
    const auto highTarget = total * highFraction;
    bool lowFound = false;
    double running = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        running += (double) frequencies[i] * weights[i];

        if (! lowFound && running >= lowTarget)
        {
            low = frequencies[i];
            lowFound = true;
        }

        if (running >= highTarget)
        {
            high = frequencies[i];
            break;
        }
    }

    return { low, high };
}

bool hasValidRange (const RoomTrack& track)
{
    return track.measured && track.low > 0.0f && track.high > track.low;
}

float stereoSpreadFromCorrelation (float correlation)
{
    if (std::isnan (correlation))
        return 0.0f;

    if (correlation <= 0.0f)
        return 1.0f;

    const auto c = std::min (correlation, 1.0f);
    return juce::jlimit (0.0f, 1.0f, std::sqrt ((1.0f - c) / (1.0f + c)));
}

std::pair<float, float> getPanExtent (const RoomTrack& track)
{
    // A point source still gets a small width so that two tracks at the same pan touch.
    constexpr float minHalfWidth = 0.06f;
    constexpr float spreadScale = 0.96f;

    const auto position = track.stereo ? track.balance : track.pan;
    const auto spread = stereoSpreadFromCorrelation (track.stereo ? track.corr : 1.0f);
    const auto half = spread * spreadScale + minHalfWidth;
    return { position - half, position + half };
}

std::vector<MaskingPair> findMaskingPairs (const std::vector<RoomTrack>& tracks, float threshold)
{
    std::vector<MaskingPair> pairs;

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& a = tracks[i];

        if (! hasValidRange (a))
            continue;

        for (size_t j = i + 1; j < tracks.size(); ++j)
        {
            const auto& b = tracks[j];

            if (! hasValidRange (b))
                continue;

            const auto lowHz = std::max (a.low, b.low);
            const auto highHz = std::min (a.high, b.high);

            if (lowHz >= highHz)
                continue;

            const auto score = spectralOverlapTerm (a, b, lowHz, highHz) * levelTerm (a, b) * panTerm (a, b);

            if (score >= threshold)
                pairs.push_back ({ a.lomId, b.lomId, lowHz, highHz, score });
        }
    }

    std::sort (pairs.begin(), pairs.end(), [] (const MaskingPair& x, const MaskingPair& y) { return x.score > y.score; });
    return pairs;
}

BalanceAndCorrelation computeBalanceAndCorrelation (double sumLeftSquared, double sumRightSquared, double sumLeftRight)
{
    // Below this the capture was silence and neither value means anything.
    constexpr double minEnergy = 1.0e-9;
    // A channel with less than this share of the other's energy is treated as absent.
    constexpr double minChannelRatio = 1.0e-4;

    BalanceAndCorrelation result;

    // NaN or infinite input samples poison the sums; such a capture gets no stereo values.
    if (! (std::isfinite (sumLeftSquared) && std::isfinite (sumRightSquared) && std::isfinite (sumLeftRight)))
        return result;

    if (sumLeftSquared + sumRightSquared < minEnergy)
        return result;

    result.valid = true;
    result.balance = (float) (std::atan2 (std::sqrt (sumRightSquared), std::sqrt (sumLeftSquared))
                              * 4.0 / juce::MathConstants<double>::pi - 1.0);

    if (std::max (sumLeftSquared, sumRightSquared) * minChannelRatio > std::min (sumLeftSquared, sumRightSquared))
        return result;

    result.correlation = (float) juce::jlimit (-1.0, 1.0, sumLeftRight / std::sqrt (sumLeftSquared * sumRightSquared));
    return result;
}
