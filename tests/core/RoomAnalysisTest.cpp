/*
 * Checks the free functions behind the room view: the default-track-name test, energy band edges,
 * stereo spread and pan extents, masking pairs, and balance and correlation from channel sums.
 * Most tests are tables of cases run through one loop, with the expected numbers worked out beside
 * them. Default-name detection is checked three ways: against a fixed table, against std::regex on
 * random short names, and on names far too long for std::regex. The helpers below build RoomTrack
 * values with only the fields a case needs set.
 */
#include "core/RoomAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <regex>

namespace
{
    // The patterns that define the default-name language, run by std::regex as the reference.
    // std::regex recurses per character, so the reference only ever sees short names.
    bool referenceIsDefaultName (const juce::String& name)
    {
        // A whole name is default when, inside optional white space, it is an optional number and
        // dash, then midi or audio in any letter case, then an optional number after white space,
        // then at most one bracket that opens with a four-two-two digit date and holds anything
        // but a closing bracket after it.
        static const std::regex defaultName (R"(^\s*(\d+\s*-\s*)?(midi|audio)(\s+\d+)?(\s*\[\d{4}-\d{2}-\d{2}[^\]]*\])?\s*$)",
                                             std::regex::icase);
        // Found anywhere in the name, a bracket holding such a date, then white space, then
        // exactly six digits makes any name a default, whatever text comes before or after it.
        static const std::regex takeStamp (R"(\[\d{4}-\d{2}-\d{2}\s+\d{6}\])");

        const auto subject = name.toStdString();
        // A name that is empty after trimming counts as default before either pattern runs;
        // regex_match must cover the whole name, while regex_search only needs the stamp somewhere
        // inside it.
        return name.trim().isEmpty() || std::regex_match (subject, defaultName) || std::regex_search (subject, takeStamp);
    }

    // Builds a measured mono track: low and high are the band edges in Hz, level is in dB, and pan
    // runs from -1 for hard left to 1 for hard right.
    RoomTrack measuredTrack (juce::int64 id, float low, float high, float level, float pan = 0.0f)
    {
        RoomTrack t;
        t.lomId = id;
        t.measured = true;
        t.low = low;
        t.high = high;
        t.level = level;
        t.pan = pan;
        return t;
    }

    // Builds a measured stereo track with no id or band, which is enough for the pan-extent code;
    // the pan is set off centre so a case shows that balance and correlation take over from it.
    RoomTrack stereoTrack (float balance, float corr)
    {
        RoomTrack t;
        t.measured = true;
        t.stereo = true;
        t.balance = balance;
        t.corr = corr;
        t.pan = 0.9f;  // ignored once the measurement is stereo
        return t;
    }
}

//==============================================================================
TEST (RoomAnalysis, DefaultTrackNames)
{
    // Each entry pairs a name with whether it counts as default, and the same table also checks
    // the reference, so a wrong expectation cannot hide as agreement. Cases probe each pattern
    // part: no space between word and number fails, two numbers fail, two brackets fail, and a
    // stamp with a five-digit or glued time fails.
    const std::pair<const char*, bool> cases[] {
        { "", true },
        { "    ", true },
        { " \t\n ", true },
        { "Audio", true },
        { "midi", true },
        { "2-MIDI", true },
        { "3 - Audio 4", true },
        { "AUDIO 12", true },
        { "  aUdIo  ", true },
        { "12 -  midi\t7  ", true },
        { "audio12", false },
        { "Audio-2", false },
        { "Midi Keys", false },
        { "Bass", false },
        { "Audio [2024-03-05 take]", true },
        { "Audio 3[2024-03-05]", true },
        { "Audio [2024-03-05", false },
        { "Audio [2024-3-05 take]", false },
        { "Audio [2024-03-05 take] x", false },
        { "Audio [2024-03-05] [2024-03-05]", false },
        { "Bass [2024-03-05 142233]", true },
        { "Drums [2024-03-05   142233] (comp)", true },
        { "Bass [2024-03-05]", false },
        { "Bass [2024-03-05 14223]", false },
        { "Bass [2024-03-05142233]", false },
        { "- audio", false },
        { "audio 2 3", false },
        { "\xc3\xa9" "audio", false },
    };

    for (const auto& [text, expected] : cases)
    {
        // Converting from UTF-8 lets non-ASCII input reach both checks as decoded characters
        // rather than raw bytes.
        const auto name = juce::String::fromUTF8 (text);
        EXPECT_EQ (isDefaultTrackName (name), expected) << '"' << text << '"';
        EXPECT_EQ (referenceIsDefaultName (name), expected) << "reference disagrees with the table: \"" << text << '"';
    }
}

// Random short names built from the pieces the patterns care about, compared with std::regex.
TEST (RoomAnalysis, DefaultTrackNameAgreesWithTheRegularExpressions)
{
    // Pieces mix words in both letter cases, several kinds of white space, digit runs of the
    // lengths the stamp counts, dashes, brackets, dates with two- and one-digit months and
    // non-ASCII text, so random joins land on both sides of every pattern edge.
    const char* pieces[] { " ", "  ", "\t", "\n", "0", "7", "12", "-", "[", "]", "midi", "audio", "MIDI", "Audio",
                           "x", "\xc3\xa9", "2024-01-02", "2024-1-02", "123456", "12345", "take", "\xc2\xa0" };
    // A fixed seed makes every run draw the same 20000 names, so a failure can be reproduced.
    std::mt19937 random (20240517);
    std::uniform_int_distribution<size_t> pickPiece (0, std::size (pieces) - 1);
    // At most nine pieces per name keeps every name short enough for the recursive std::regex
    // reference.
    std::uniform_int_distribution<int> pickLength (0, 9);
    int defaults = 0;

    for (int i = 0; i < 20000; ++i)
    {
        std::string text;

        // Counting n down from the drawn length appends exactly that many pieces; a draw of 0
        // leaves the name empty, which is itself a default.
        for (int n = pickLength (random); --n >= 0;)
            text += pieces[pickPiece (random)];

        const auto name = juce::String::fromUTF8 (text.c_str());
        const auto expected = referenceIsDefaultName (name);
        // ASSERT stops the test at the first disagreement, so one failing name is reported rather
        // than thousands.
        ASSERT_EQ (isDefaultTrackName (name), expected) << '"' << text << '"';
        defaults += expected ? 1 : 0;
    }

    EXPECT_GT (defaults, 500);  // the generator reaches both answers often enough to mean something
}

// Names of hundreds of kilobytes arrive from the network; std::regex would overflow the stack here.
TEST (RoomAnalysis, DefaultTrackNameCopesWithVeryLongNames)
{
    // Each string is long enough to exhaust a recursive matcher; the stamp repeat is 40000 copies
    // of a 12-character opener, 480000 characters in all.
    const auto spaces = juce::String::repeatedString (" ", 400000);
    const auto digits = juce::String::repeatedString ("9", 400000);
    const auto dates = juce::String::repeatedString ("[2024-01-02 ", 40000);

    EXPECT_TRUE (isDefaultTrackName (spaces));
    // Spaces of any length may surround the word, and the number before the dash or after the word
    // may be arbitrarily long.
    EXPECT_TRUE (isDefaultTrackName (spaces + "audio" + spaces));
    EXPECT_TRUE (isDefaultTrackName (digits + spaces + "-" + spaces + "midi" + spaces + digits + spaces));
    // Inside the bracket, anything but a closing bracket may follow the date, however much of it
    // there is.
    EXPECT_TRUE (isDefaultTrackName ("audio [2024-01-02" + juce::String::repeatedString ("x", 400000) + "]"));
    // White space between the date and the time may be of any length, but the time must be exactly
    // six digits, as the next check shows.
    EXPECT_TRUE (isDefaultTrackName ("Bass [2024-01-02" + spaces + "123456]"));
    EXPECT_FALSE (isDefaultTrackName ("Bass [2024-01-02" + spaces + "12345]"));
    // Many openers that never close, followed by a stray letter, give neither a stamp nor a
    // default, and the check must still finish.
    EXPECT_FALSE (isDefaultTrackName (dates + "x"));
    // The word repeated with spaces in between is not a default, since only one word and one
    // trailing number are allowed.
    EXPECT_FALSE (isDefaultTrackName (juce::String::repeatedString ("audio ", 100000)));
}

//==============================================================================
TEST (RoomAnalysis, EnergyBandEdges)
{
    // findEnergyBandEdges scales each weight by its frequency, sums the products in order, and
    // returns the frequency where the running sum first reaches each fraction of the total; the
    // comments beside the cases give the products.
    struct Case
    {
        const char* name;
        std::vector<double> weights;
        std::vector<float> frequencies;
        double lowFraction, highFraction;
        float expectedLow, expectedHigh;
    };

    // Empty input, a zero total and a NaN weight all give 0 for both edges, and fractions above 1
    // are never reached, so the edges fall back to the first and last frequency.
    const Case cases[] {
        { "empty", {}, {}, 0.1, 0.9, 0, 0 },
        { "no energy", { 0, 0, 0 }, { 100, 200, 300 }, 0.1, 0.9, 0, 0 },
        { "NaN energy", { 1, std::nan (""), 1 }, { 100, 200, 300 }, 0.1, 0.9, 0, 0 },
        { "all weight on one point", { 0, 0, 3, 0 }, { 100, 200, 300, 400 }, 0.1, 0.9, 300, 300 },
        // f x w: 100, 200, 300, 400; total 1000; 10 % reached at the first point, 90 % at the last.
        { "flat weights", { 1, 1, 1, 1 }, { 100, 200, 300, 400 }, 0.1, 0.9, 100, 400 },
        // f x w: 1000 and 1000: each point holds half the weighted energy, though the weights are 10:1.
        { "frequency weighs in", { 10, 1 }, { 100, 1000 }, 0.1, 0.9, 100, 1000 },
        // f x w: 100, 200 (the third weight has no frequency); 90 % of 300 is reached at 200 Hz.
        { "only the shorter length counts", { 1, 1, 1 }, { 100, 200 }, 0.1, 0.9, 100, 200 },
        { "targets never reached keep the ends", { 1, 1 }, { 100, 200 }, 1.5, 2.0, 100, 200 },
        // f x w: 100, 400, 900 of 1400; 50 % (700) first reached at the third point, for both edges.
        { "both edges on one point", { 1, 2, 3 }, { 100, 200, 300 }, 0.5, 0.6, 300, 300 },
    };

    for (const auto& c : cases)
    {
        const auto [low, high] = findEnergyBandEdges (c.weights, c.frequencies, c.lowFraction, c.highFraction);
        EXPECT_FLOAT_EQ (low, c.expectedLow) << c.name;
        EXPECT_FLOAT_EQ (high, c.expectedHigh) << c.name;
    }
}

TEST (RoomAnalysis, StereoSpreadFromCorrelation)
{
    // Expected spreads follow sqrt ((1 - c) / (1 + c)) limited to 0..1: correlation 1 or more
    // gives 0, correlation 0 or below gives 1 (at -0.3 the root is above 1), and NaN gives 0.
    const std::pair<float, float> cases[] {
        { 1.0f, 0.0f }, { 1.5f, 0.0f }, { 0.0f, 1.0f }, { -0.3f, 1.0f }, { -1.0f, 1.0f },
        { 0.5f, 0.57735f },  // sqrt (0.5 / 1.5)
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (const auto& [correlation, expected] : cases)
        EXPECT_NEAR (stereoSpreadFromCorrelation (correlation), expected, 1.0e-5f) << correlation;  // float rounding
}

TEST (RoomAnalysis, PanExtentsAndValidRanges)
{
    // Each case gives the expected left and right edge of the track's pan extent.
    struct Case { const char* name; RoomTrack track; float left, right; };

    // A default RoomTrack is unmeasured and centred; unmeasured and mono tracks get a fixed half
    // width of 0.06 around their pan.
    RoomTrack centred;
    RoomTrack hardLeft;
    hardLeft.pan = -1.0f;
    RoomTrack monoMeasured = measuredTrack (1, 100, 200, -10, 0.5f);

    // For stereo tracks the centre is the balance and the half width is spread x 0.96 + 0.06:
    // correlation 0 gives spread 1 and edges at plus or minus 1.02, while correlation 1 gives
    // spread 0 and leaves only 0.06 around -0.5. Edges are not limited to -1..1, as the hard-left
    // case reaching -1.06 shows.
    const Case cases[] {
        { "unmeasured, centred", centred, -0.06f, 0.06f },
        { "unmeasured, hard left", hardLeft, -1.06f, -0.94f },
        { "mono measurement uses the pan", monoMeasured, 0.44f, 0.56f },
        { "stereo, balance 0, correlation 0", stereoTrack (0.0f, 0.0f), -1.02f, 1.02f },
        { "stereo, correlation 1 is a point at the balance", stereoTrack (-0.5f, 1.0f), -0.56f, -0.44f },
        // spread sqrt (1/3) = 0.57735; half = 0.57735 x 0.96 + 0.06 = 0.614256
        { "stereo, correlation 0.5", stereoTrack (0.25f, 0.5f), 0.25f - 0.614256f, 0.25f + 0.614256f },
    };

    for (const auto& c : cases)
    {
        const auto [left, right] = getPanExtent (c.track);
        EXPECT_NEAR (left, c.left, 1.0e-5f) << c.name;  // float rounding
        EXPECT_NEAR (right, c.right, 1.0e-5f) << c.name;
    }

    // A valid range needs a measurement, a low edge above 0 and a high edge strictly above the low
    // one; a band set on an unmeasured track is ignored.
    RoomTrack unmeasured;
    unmeasured.low = 100;
    unmeasured.high = 200;
    EXPECT_FALSE (hasValidRange (unmeasured));
    EXPECT_FALSE (hasValidRange (measuredTrack (1, 0, 200, 0)));
    EXPECT_FALSE (hasValidRange (measuredTrack (1, 200, 200, 0)));
    EXPECT_FALSE (hasValidRange (measuredTrack (1, 300, 200, 0)));
    EXPECT_TRUE (hasValidRange (measuredTrack (1, 100, 200, 0)));
}

TEST (RoomAnalysis, MaskingScores)
{
    // Dividing by log 2 gives octaves, the unit in which the spectral term compares bands.
    const auto log2Of = [] (double x) { return std::log (x) / std::log (2.0); };
    // 200..1000 Hz spans log2 5 = 2.32 octaves and 100..1000 Hz spans log2 10 = 3.32, so the
    // spectral term is 0.699.
    const auto spectral = (float) (log2Of (5.0) / log2Of (10.0));  // 200..1000 Hz shared; narrower band a decade

    struct Case
    {
        const char* name;
        std::vector<RoomTrack> tracks;
        float threshold;
        float expectedScore;  // < 0: no pair
    };

    // The score is the product of a spectral, a pan and a level term, and a pair is kept only if
    // the bands overlap and the score is at least the threshold. Hard left against hard right
    // leaves a pan factor of 0.4, so 0.28 fails 0.45 but passes 0.2. The level terms match (10 -
    // difference in dB) / 6 limited to 0..1: 7 dB gives 0.5, and 10 dB gives 0, which is still
    // kept at threshold 0.
    const Case cases[] {
        { "two centred mono tracks", { measuredTrack (1, 100, 1000, -10), measuredTrack (2, 200, 2000, -12) }, 0.45f, spectral },
        { "hard left and hard right: pan term 0.4", { measuredTrack (1, 100, 1000, -10, -1), measuredTrack (2, 200, 2000, -12, 1) }, 0.45f, -1 },
        { "hard left and hard right, lower threshold", { measuredTrack (1, 100, 1000, -10, -1), measuredTrack (2, 200, 2000, -12, 1) }, 0.2f, spectral * 0.4f },
        { "7 dB apart: level term 0.5", { measuredTrack (1, 100, 1000, -10), measuredTrack (2, 200, 2000, -17) }, 0.2f, spectral * 0.5f },
        { "10 dB apart: no masking", { measuredTrack (1, 100, 1000, -10), measuredTrack (2, 200, 2000, -20) }, 0.0f, 0.0f },
        { "bands that only touch", { measuredTrack (1, 100, 1000, -10), measuredTrack (2, 1000, 2000, -10) }, 0.0f, -1 },
        { "one band inside the other", { measuredTrack (1, 100, 10000, -10), measuredTrack (2, 500, 1000, -10) }, 0.45f, 1.0f },
        // Both 1000..1050 Hz, 0.0704 octave: counted as 0.1 octave.
        { "very narrow bands", { measuredTrack (1, 1000, 1050, -10), measuredTrack (2, 1000, 1050, -10) }, 0.45f, (float) (log2Of (1.05) / 0.1) },
        { "an unmeasured track never pairs", { measuredTrack (1, 100, 1000, -10), [] { auto t = measuredTrack (2, 100, 1000, -10); t.measured = false; return t; }() }, 0.0f, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pairs = findMaskingPairs (c.tracks, c.threshold);

        // A negative expectation stands for no pair at all, which is different from a kept pair
        // that scores 0.
        if (c.expectedScore < 0)
        {
            EXPECT_TRUE (pairs.empty());
            continue;
        }

        // Two tracks allow one pair, and track 1, listed first, must be A.
        ASSERT_EQ (pairs.size(), 1u);
        EXPECT_EQ (pairs[0].lomIdA, 1);
        EXPECT_EQ (pairs[0].lomIdB, 2);
        EXPECT_NEAR (pairs[0].score, c.expectedScore, 1.0e-5f);  // float arithmetic throughout
        // The pair's band is the intersection of the two tracks' bands.
        EXPECT_FLOAT_EQ (pairs[0].lowHz, std::max (c.tracks[0].low, c.tracks[1].low));
        EXPECT_FLOAT_EQ (pairs[0].highHz, std::min (c.tracks[0].high, c.tracks[1].high));
    }
}

TEST (RoomAnalysis, MaskingPairsComeHighestScoreFirstWithTheEarlierTrackAsA)
{
    // Scores: (30, 10) 0.699 x 0.5, (30, 20) 1, (10, 20) 1 x (10 - 5) / 6.
    const std::vector<RoomTrack> tracks {
        measuredTrack (30, 100, 1000, -10),
        measuredTrack (10, 200, 2000, -17),
        measuredTrack (20, 300, 600, -12),
    };

    // 30 against 10 scores 0.699 x 0.5 = 0.35; 30 against 20 scores 1, since 300..600 lies inside
    // 100..1000 and 2 dB keeps the level term at 1; 10 against 20 scores 5/6. Sorted, that gives
    // (30, 20), (10, 20), (30, 10).
    const auto pairs = findMaskingPairs (tracks, 0.0f);
    ASSERT_EQ (pairs.size(), 3u);

    // Scores must never rise along the list.
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_GE (pairs[i - 1].score, pairs[i].score);

    EXPECT_EQ (pairs[0].lomIdA, 30);
    EXPECT_EQ (pairs[0].lomIdB, 20);
    EXPECT_FLOAT_EQ (pairs[0].score, 1.0f);

    for (const auto& p : pairs)
    {
        // A must come before B in the input order, not in id order: here 30 precedes 10 although
        // its id is larger.
        const auto positionOf = [&tracks] (juce::int64 id) { return std::find_if (tracks.begin(), tracks.end(), [id] (auto& t) { return t.lomId == id; }) - tracks.begin(); };
        EXPECT_LT (positionOf (p.lomIdA), positionOf (p.lomIdB));
    }
}

TEST (RoomAnalysis, BalanceAndCorrelation)
{
    // The cases treat ll and rr as the energies of the two channels and lr as their cross sum.
    struct Case { const char* name; double ll, rr, lr; float correlation, balance; bool valid; };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Balance runs from -1 for left only to 1 for right only, as atan2 (sqrt rr, sqrt ll) x 4 / pi
    // - 1; correlation is lr / sqrt (ll x rr), limited to -1..1. Silence, a tiny total, NaN or
    // infinity give valid false with correlation 1 and balance 0. When one channel is silent or
    // below 1/10000 of the other, correlation is 1 whatever lr holds.
    const Case cases[] {
        { "silence", 0, 0, 0, 1, 0, false },
        { "below 1e-9 of energy", 4e-10, 4e-10, 4e-10, 1, 0, false },
        { "left only", 2, 0, 0, 1, -1, true },
        { "right only", 0, 2, 0, 1, 1, true },
        { "identical channels", 5, 5, 5, 1, 0, true },
        { "opposite channels", 5, 5, -5, -1, 0, true },
        { "uncorrelated equal channels", 5, 5, 0, 0, 0, true },
        // atan2 (1, sqrt 3) = pi / 6, so balance = 4/6 - 1; correlation 0.6 / sqrt 3.
        { "left three times as loud", 3, 1, 0.6, (float) (0.6 / std::sqrt (3.0)), -1.0f / 3.0f, true },
        // atan2 (sqrt 0.5e-4, 1) x 4 / pi - 1 = -0.990997
        { "right channel below 1/10000 of the left", 1, 0.5e-4, -0.007, 1, -0.990997f, true },
        { "correlation limited to 1", 1, 1, 1.5, 1, 0, true },
        { "NaN in a sum", nan, 1, 0, 1, 0, false },
        { "infinite sum", inf, 1, 0, 1, 0, false },
    };

    for (const auto& c : cases)
    {
        const auto r = computeBalanceAndCorrelation (c.ll, c.rr, c.lr);
        EXPECT_EQ (r.valid, c.valid) << c.name;
        EXPECT_NEAR (r.correlation, c.correlation, 1.0e-5f) << c.name;  // stored as float
        EXPECT_NEAR (r.balance, c.balance, 1.0e-5f) << c.name;
    }
}
