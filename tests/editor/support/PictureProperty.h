#pragma once

#include "tests/editor/support/WindowStandIn.h"

#include <rapidcheck.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

/** Random sequences of a scene's inputs, each checked after every paint of the window against a
    fresh scene that took the same steps and painted whole (ReplayedWindow). RapidCheck draws the
    sequences and shrinks a failing one to the shortest it can find, whose steps the failure lists
    by name with the seed that draws it again.

    CI runs a fixed number of sequences from a fixed seed per test; on demand,
    TEMBRA_PICTURE_SEQUENCES=N runs N of them, TEMBRA_PICTURE_SEED=S starts from seed S and
    TEMBRA_PICTURE_REPRODUCE replays the one shrunk sequence that a failure printed. Each run counts
    what it reached (paints after a partial repaint that changed pixels, draws of each table line,
    sequences holding each ordered pair of lines), prints it, and fails below the test's floors. */
namespace editortest
{

/** One step of a sequence, named as a failure lists it. A step without an action is the window's
    paint of what was asked for, after which its picture is checked. */
template <typename Scene>
struct NamedStep
{
    std::string name;
    std::function<void (Scene&)> act;
    bool repeatsTheLastInput = false;  // stands for the last input drawn before it, again
    bool isInput = false;              // drawn from a line that a sequence may leave out
    int scaleShift = 0;                // moves the window this many places on in the list of screen scales
    float toScale = 0.0f;              // the scale that shift gives, once the sequence's start is known
    std::size_t line = 0;              // the table line that drew it
};

template <typename Scene>
void showValue (const NamedStep<Scene>& step, std::ostream& out)
{
    out << step.name;
}

/** One line of a view's table of inputs: the input, how often a sequence draws it against the
    other lines, and the generator of its steps. */
template <typename Scene>
struct InputLine
{
    const char* input;
    std::size_t weight;
    rc::Gen<NamedStep<Scene>> steps;
    bool inEverySequence = false;  // else a sequence leaves it out one time in four
    bool movesToAnotherScreen = false;  // draws the window's moves to a screen of another scale
};

/** The window paints what was asked for since its last paint, and is checked. */
template <typename Scene>
InputLine<Scene> windowPaints (std::size_t weight)
{
    return { "the window paints", weight, rc::gen::just (NamedStep<Scene> { "paint", {} }), true };
}

/** The last input again (not a tick or a paint): the same record, setting, click or move once
    more, which must change nothing, or only what still moves on its own. */
template <typename Scene>
InputLine<Scene> theLastInputAgain (std::size_t weight)
{
    NamedStep<Scene> again;
    again.name = "again";
    again.repeatsTheLastInput = true;
    return { "the last input again", weight, rc::gen::just (again), true };
}

/** A step and its name, as a failure lists it. */
template <typename Scene>
NamedStep<Scene> named (const juce::String& name, std::function<void (Scene&)> act)
{
    return { name.toStdString(), std::move (act) };
}

/** A step with a fixed name and action. */
template <typename Scene>
rc::Gen<NamedStep<Scene>> always (std::string name, std::function<void (Scene&)> act)
{
    return rc::gen::just (NamedStep<Scene> { std::move (name), std::move (act) });
}

/** Steps made from a drawn value: the value shrinks towards the generator's simplest. */
template <typename Scene, typename T, typename MakeStep>
rc::Gen<NamedStep<Scene>> from (rc::Gen<T> values, MakeStep makeStep)
{
    return rc::gen::map (std::move (values), [makeStep] (const T& value) -> NamedStep<Scene> { return makeStep (value); });
}

/** Any value in [min, max), drawn evenly whatever RapidCheck's size (which otherwise narrows the
    range in short sequences); a failing value still shrinks towards min. */
template <typename T>
rc::Gen<T> uniformIn (T min, T max)
{
    return rc::gen::resize (rc::kNominalSize, rc::gen::inRange (min, max));
}

/** Parts of a table, one after the other. */
template <typename Scene>
std::vector<InputLine<Scene>> joined (std::vector<std::vector<InputLine<Scene>>> parts)
{
    std::vector<InputLine<Scene>> all;

    for (auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());

    return all;
}

/** What a run must reach at the Release count; a run below a floor fails with its figures. */
struct ReachFloors
{
    double partialChangeShare = 0.0;  // of checked paints, those after a partial repaint that changed pixels
    int lineDraws = 0;                // draws of the least-drawn table line
    int pairSequences = 0;            // sequences that draw one line before another, for the rarest two
};

struct SequenceRuns
{
    int sequences;        // what the Release pass runs; TEMBRA_PICTURE_SEQUENCES overrides it
    int longestSequence;  // steps at most, before the closing paint
    ReachFloors floors = {};
};

/** The scales a window's screen can have: each sequence starts on one and may move to another. */
inline constexpr float screenScales[] { 1.0f, 1.25f, 1.5f, 2.0f };

inline std::string scaleName (float scale)
{
    std::ostringstream name;
    name << "scale " << scale;
    return name.str();
}

/** The window moves to a screen of another scale (and repaints whole there). Every test's table
    holds it. */
template <typename Scene>
InputLine<Scene> windowMovesToAnotherScreen (std::size_t weight)
{
    return { "the window moves to a screen of another scale", weight,
             rc::gen::map (uniformIn (1, (int) std::size (screenScales)), [] (int shift)
             {
                 NamedStep<Scene> step;
                 step.scaleShift = shift;
                 return step;
             }),
             false, true };
}

/** What one run of a test reached: checked paints and among them those after a partial repaint
    that changed pixels, draws of each table line, and for each ordered pair of lines the sequences
    that draw the first at some step and the second at a later one. */
class Reach
{
public:
    explicit Reach (std::vector<std::string> lineNames)
        : names (std::move (lineNames)), draws (names.size()), pairs (names.size() * names.size())
    {
    }

    void countPaint (WindowStandIn::Painted painted)
    {
        ++checkedPaints;

        if (painted == WindowStandIn::Painted::partialChangingPixels)
            ++partialChangePaints;
    }

    /** The table lines of one sequence's steps, in the order drawn. */
    void countSequence (const std::vector<std::size_t>& linesDrawn)
    {
        constexpr auto none = std::numeric_limits<std::size_t>::max();
        std::vector<std::size_t> first (names.size(), none), last (names.size(), none);

        for (std::size_t i = 0; i < linesDrawn.size(); ++i)
        {
            const auto line = linesDrawn[i];
            ++draws[line];
            last[line] = i;

            if (first[line] == none)
                first[line] = i;
        }

        for (std::size_t a = 0; a < names.size(); ++a)
            for (std::size_t b = 0; b < names.size(); ++b)
                if (a != b && first[a] != none && last[b] != none && first[a] < last[b])
                    ++pairs[a * names.size() + b];
    }

    double partialChangeShare() const { return checkedPaints > 0 ? (double) partialChangePaints / (double) checkedPaints : 0.0; }

    std::size_t leastDrawnLine() const { return (std::size_t) (std::min_element (draws.begin(), draws.end()) - draws.begin()); }

    std::size_t leastDrawnPair() const
    {
        auto least = std::numeric_limits<std::size_t>::max();

        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (i / names.size() != i % names.size() && (least == std::numeric_limits<std::size_t>::max() || pairs[i] < pairs[least]))
                least = i;

        return least;
    }

    /** One line of the figures. */
    std::string summary() const
    {
        std::ostringstream line;
        line << std::fixed << std::setprecision (1) << partialChangePaints << " of " << checkedPaints << " checked paints ("
             << 100.0 * partialChangeShare() << " %) followed a partial repaint that changed pixels; least-drawn line \""
             << names[leastDrawnLine()] << "\" " << draws[leastDrawnLine()] << " times";

        if (names.size() > 1)
        {
            const auto pair = leastDrawnPair();
            line << "; least-drawn ordered pair \"" << names[pair / names.size()] << "\" then \"" << names[pair % names.size()]
                 << "\" in " << pairs[pair] << " sequences";
        }

        return line.str();
    }

    /** What falls below the floors, one line each. */
    std::vector<std::string> shortfalls (const ReachFloors& floors) const
    {
        std::vector<std::string> below;

        if (partialChangeShare() < floors.partialChangeShare)
            below.push_back ("partial repaints that changed pixels below their floor of " + std::to_string (floors.partialChangeShare));

        if (draws[leastDrawnLine()] < (std::size_t) floors.lineDraws)
            below.push_back ("a line drawn fewer times than its floor of " + std::to_string (floors.lineDraws));

        if (names.size() > 1 && pairs[leastDrawnPair()] < (std::size_t) floors.pairSequences)
            below.push_back ("an ordered pair in fewer sequences than its floor of " + std::to_string (floors.pairSequences));

        return below;
    }

private:
    std::vector<std::string> names;
    int checkedPaints = 0, partialChangePaints = 0;
    std::vector<std::size_t> draws, pairs;
};

namespace detail
{
    /** The sanitizer passes look for memory and thread faults, which a share of the sequences
        reaches on every path at a fraction of the time (painting runs several times slower under
        AddressSanitizer, tens of times under ThreadSanitizer); finding stale pictures is the
        Release pass's work, with every sequence. */
   #if defined (__SANITIZE_THREAD__)
    constexpr int sequencesPerSanitizedOne = 64;
   #elif defined (__SANITIZE_ADDRESS__)
    constexpr int sequencesPerSanitizedOne = 16;
   #else
    constexpr int sequencesPerSanitizedOne = 1;
   #endif

    inline std::uint64_t environmentNumber (const char* name, std::uint64_t fallback)
    {
        const auto* text = std::getenv (name);

        if (text == nullptr || *text == 0)
            return fallback;

        char* end = nullptr;
        const auto value = std::strtoull (text, &end, 10);
        return end != nullptr && *end == 0 ? value : fallback;
    }

    /** FNV-1a of the test's name: a fixed seed per test, the same on every machine. */
    inline std::uint64_t seedOf (const std::string& name)
    {
        std::uint64_t hash = 14695981039346656037ull;

        for (const auto c : name)
            hash = (hash ^ (std::uint8_t) c) * 1099511628211ull;

        return hash;
    }

    /** The lines of the table that one sequence draws from, as a failure lists them. */
    template <typename Scene>
    struct TablePart
    {
        std::vector<InputLine<Scene>> lines;
        std::vector<std::size_t> tableIndices;  // of each line, in the whole table
    };

    template <typename Scene>
    void showValue (const TablePart<Scene>& part, std::ostream& out)
    {
        out << part.lines.size() << " lines";
    }

    /** Each sequence draws from a part of the table only (its lines for every sequence, and each of
        the others three times in four): fewer kinds of input in one sequence make deep orders of
        those few likely, which an even mix of them all seldom reaches. Not fewer: a line left out
        as often as kept makes a pair of two rare lines meet in too few sequences (a pair needs
        both kept, and a smaller part draws each kept line little more often). */
    template <typename Scene>
    rc::Gen<TablePart<Scene>> partOf (const std::vector<InputLine<Scene>>& table)
    {
        const auto kept = rc::gen::weightedElement<bool> ({ { 3, true }, { 1, false } });

        return rc::gen::map (rc::gen::container<std::vector<bool>> (table.size(), kept),
                             [table] (const std::vector<bool>& chosen)
        {
            TablePart<Scene> part;

            for (std::size_t i = 0; i < table.size(); ++i)
                if (table[i].inEverySequence || chosen[i])
                {
                    part.lines.push_back (table[i]);
                    part.tableIndices.push_back (i);
                }

            return part;
        });
    }

    template <typename Scene>
    rc::Gen<NamedStep<Scene>> anyStepOf (const std::vector<InputLine<Scene>>& lines)
    {
        // Each line's index as often as its weight: a pick that does not depend on RapidCheck's
        // size, which would favour the first lines in short sequences.
        std::vector<std::size_t> draws;

        for (std::size_t i = 0; i < lines.size(); ++i)
            draws.insert (draws.end(), lines[i].weight, i);

        return rc::gen::mapcat (rc::gen::elementOf (draws), [lines] (std::size_t line)
        {
            return rc::gen::map (lines[line].steps, [isInput = ! lines[line].inEverySequence, line] (NamedStep<Scene> step)
            {
                // A second move to another screen is no repeat of an input the view meets.
                step.isInput = isInput && step.scaleShift == 0;
                step.line = line;
                return step;
            });
        });
    }

    /** Names each move to another screen by the scale it reaches, from the sequence's first. */
    template <typename Scene>
    void nameScaleMoves (std::vector<NamedStep<Scene>>& steps, float startScale)
    {
        constexpr auto count = std::size (screenScales);
        auto at = (std::size_t) (std::find (std::begin (screenScales), std::end (screenScales), startScale) - std::begin (screenScales));

        for (auto& step : steps)
            if (step.scaleShift != 0)
            {
                at = (at + (std::size_t) step.scaleShift) % count;
                step.toScale = screenScales[at];
                step.name = "the window moves to a screen of " + scaleName (step.toScale);
            }
    }

    /** The drawn steps with each "again" made a copy of the input before it (dropped before any). */
    template <typename Scene>
    std::vector<NamedStep<Scene>> withRepeatsResolved (const std::vector<NamedStep<Scene>>& drawn)
    {
        std::vector<NamedStep<Scene>> steps;
        std::optional<NamedStep<Scene>> lastInput;

        for (const auto& step : drawn)
        {
            if (! step.repeatsTheLastInput)
            {
                steps.push_back (step);

                if (step.isInput)
                    lastInput = step;
            }
            else if (lastInput.has_value())
            {
                steps.push_back (*lastInput);
                steps.back().name = "again: " + lastInput->name;
            }
        }

        return steps;
    }

    template <typename Scene>
    std::string failureReport (float scale, const std::vector<NamedStep<Scene>>& steps, std::size_t failedAt,
                               const ::testing::AssertionResult& result)
    {
        std::ostringstream report;
        report << "at " << scaleName (scale) << ":\n";

        for (std::size_t i = 0; i < steps.size() && i < failedAt; ++i)
            report << "  " << (i + 1) << ". " << steps[i].name << "\n";

        report << "  " << (failedAt + 1) << ". " << (failedAt < steps.size() ? "paint" : "paint (the closing one)")
               << ": " << result.message();
        return report.str();
    }

    /** Runs a property with RapidCheck: a count of cases from a seed, or one case replayed. Every
        call into rc::detail is here. RapidCheck's public rc::check takes its seed, count and replay
        from RC_PARAMS, read once per process, and prints its own report with the raw counterexample;
        these tests need a seed and count of their own each, a replay that names the test, and a
        report of named steps. */
    class PropertyRun
    {
    public:
        struct Outcome
        {
            bool passed = true;
            int casesPassed = 0;
            std::string failure;    // the shrunk case's report
            std::string reproduce;  // what TEMBRA_PICTURE_REPRODUCE takes to replay it
        };

        /** replay, where not empty, is a reproduce string this class printed for this test. */
        template <typename Property>
        static Outcome run (const std::string& testName, const Property& property, std::uint64_t seed, int count,
                            const std::string& replay)
        {
            rc::detail::TestParams params;
            params.seed = seed;
            params.maxSuccess = count;

            rc::detail::TestMetadata metadata;
            metadata.id = testName;
            metadata.description = testName;

            std::unordered_map<std::string, rc::detail::Reproduce> reproduceMap;

            if (! replay.empty())
                reproduceMap[testName] = decode (replay);

            QuietListener listener;
            const auto result = rc::detail::checkTestable (property, metadata, params, listener, reproduceMap);

            if (rc::detail::FailureResult failure; result.match (failure))
                return { false, failure.numSuccess, failure.description, encode (failure.reproduce) };

            if (rc::detail::GaveUpResult gaveUp; result.match (gaveUp))
                return { false, gaveUp.numSuccess, gaveUp.description, {} };

            if (rc::detail::Error error; result.match (error))
                return { false, 0, error.description, {} };

            return {};
        }

        /** Fails the case being run with this report alone (RC_FAIL would add its own file, line
            and macro text to it). */
        [[noreturn]] static void fail (const std::string& report)
        {
            throw rc::detail::CaseResult (rc::detail::CaseResult::Type::Failure, report);
        }

    private:
        /** RapidCheck's own listener would load its global configuration, which prints a seed of
            its own that draws nothing here. */
        struct QuietListener : rc::detail::TestListener
        {
            void onTestCaseFinished (const rc::detail::CaseDescription&) override {}
            void onShrinkTried (const rc::detail::CaseDescription&, bool) override {}
            void onTestFinished (const rc::detail::TestMetadata&, const rc::detail::TestResult&) override {}
        };

        static std::string encode (const rc::detail::Reproduce& reproduce)
        {
            std::vector<std::uint8_t> bytes;
            rc::detail::serialize (reproduce, std::back_inserter (bytes));
            return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0).toStdString();
        }

        static rc::detail::Reproduce decode (const std::string& text)
        {
            juce::MemoryBlock bytes;
            bytes.loadFromHexString (text);
            const auto* begin = static_cast<const std::uint8_t*> (bytes.getData());
            rc::detail::Reproduce reproduce;
            rc::detail::deserialize (begin, begin + bytes.getSize(), reproduce);
            return reproduce;
        }
    };

    /** The command line that runs this test alone, with the environment given. */
    inline std::string commandFor (const std::string& testName, const std::string& environment)
    {
        const auto binary = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getRelativePathFrom (juce::File::getCurrentWorkingDirectory());
        return environment + " ./scripts/with-display.sh " + binary.toStdString() + " --gtest_filter=" + testName;
    }
}

/** Lines of a table drawn as one line, as heavy as all of them, that draws each of their steps as
    often against the others as they did. Kinds of one input taken together are drawn more often
    each, and leave a sequence fewer ordered pairs of lines to reach: rare lines meet too seldom. */
template <typename Scene>
InputLine<Scene> asOneLine (const char* input, const std::vector<InputLine<Scene>>& lines)
{
    InputLine<Scene> line { input, 0, detail::anyStepOf (lines) };

    for (const auto& each : lines)
    {
        line.weight += each.weight;
        line.movesToAnotherScreen = line.movesToAnotherScreen || each.movesToAnotherScreen;
    }

    return line;
}

/** A second reference for the end of each sequence: a scene built directly in the settings that
    the sequence ended with, with no history. A fresh scene that replays the steps shares every
    fault of the path there (a control that missed a change made under it shows it stale in every
    replay); one built in the end state does not. */
template <typename Scene>
struct BuiltInTheEndState
{
    /** Brings the scene to rest before the closing paint (the mouse released and gone, say), so
        that nothing the rebuilt scene cannot have is left showing. Taken as a step of the sequence. */
    std::function<void (Scene&)> settle;

    /** A new scene in the ended scene's settings, that has taken no step. */
    std::function<std::unique_ptr<Scene> (Scene& ended)> rebuild;
};

/** Draws sequences of the table's inputs, each on a screen of one of the scales and perhaps moved
    to another, and checks the window after each paint, and once more at the end; with endState
    given, the closing picture must also equal a whole paint of a scene built in the state the
    sequence ended with. Message thread. */
template <typename Scene>
void checkEveryOrderOfInputs (const std::vector<InputLine<Scene>>& inputs, SequenceRuns runs,
                              typename ReplayedWindow<Scene>::Factory make = [] { return std::make_unique<Scene>(); },
                              typename ReplayedWindow<Scene>::Step shown = {},
                              BuiltInTheEndState<Scene> endState = {})
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto testName = std::string (test->test_suite_name()) + "." + test->name();
    const auto seed = detail::environmentNumber ("TEMBRA_PICTURE_SEED", detail::seedOf (testName));
    const auto fixedCount = std::max (1, runs.sequences / detail::sequencesPerSanitizedOne);
    const auto count = (int) detail::environmentNumber ("TEMBRA_PICTURE_SEQUENCES", (std::uint64_t) fixedCount);

    // "Suite.Name:code": a replay meant for another test of the same run is left alone.
    std::string replay;

    if (const auto* text = std::getenv ("TEMBRA_PICTURE_REPRODUCE"); text != nullptr && juce::String (text).startsWith (testName + ":"))
        replay = juce::String (text).fromFirstOccurrenceOf (":", false, false).toStdString();

    // Every table moves the window to another screen: on a line of its own, unless a line of the
    // test's draws those moves among other steps.
    const auto movesScreens = std::any_of (inputs.begin(), inputs.end(), [] (const auto& line) { return line.movesToAnotherScreen; });
    const auto table = movesScreens ? inputs : joined<Scene> ({ inputs, { windowMovesToAnotherScreen<Scene> (1) } });
    std::vector<std::string> lineNames;

    for (const auto& line : table)
        lineNames.push_back (line.input);

    Reach reach (lineNames);

    const auto property = [&]
    {
        const auto scale = *rc::gen::elementOf (std::vector<float> (std::begin (screenScales), std::end (screenScales)));
        const auto lines = *detail::partOf (table);
        // Of any length up to the longest, evenly: RapidCheck's size would keep early sequences short.
        const auto drawn = *rc::gen::resize (runs.longestSequence,
                                             rc::gen::container<std::vector<NamedStep<Scene>>> (detail::anyStepOf (lines.lines)));

        std::vector<std::size_t> linesDrawn;

        for (const auto& step : drawn)
            linesDrawn.push_back (lines.tableIndices[step.line]);

        reach.countSequence (linesDrawn);

        auto steps = detail::withRepeatsResolved (drawn);
        detail::nameScaleMoves (steps, scale);
        ReplayedWindow<Scene> window (scale, make, shown);

        // One index past the steps: the closing paint.
        for (std::size_t i = 0; i <= steps.size(); ++i)
        {
            if (i < steps.size() && steps[i].scaleShift != 0)
            {
                window.moveToScreenOfScale (steps[i].toScale);
                continue;
            }

            if (i < steps.size() && steps[i].act != nullptr)
            {
                window.step (steps[i].act);
                continue;
            }

            if (i == steps.size() && endState.settle != nullptr)
                window.step (endState.settle);

            const auto result = window.paintAndCheck();
            reach.countPaint (window.lastPaint());

            if (! result)
                detail::PropertyRun::fail (detail::failureReport (scale, steps, i, result));
        }

        if (endState.rebuild != nullptr)
            if (const auto result = window.showsWhatThisSceneShows (*endState.rebuild (window.scene())); ! result)
                detail::PropertyRun::fail (detail::failureReport (scale, steps, steps.size(),
                                                                  ::testing::AssertionFailure() << "against a scene built in the state it ended in: "
                                                                                                << result.message()));
    };

    const auto outcome = detail::PropertyRun::run (testName, property, seed, count, replay);

    if (! outcome.passed)
    {
        std::ostringstream message;
        message << "A sequence leaves a stale picture"
                << (replay.empty() ? ", after " + std::to_string (outcome.casesPassed) + " that passed; the shortest found, " : ", replayed ")
                << outcome.failure;

        // A replay ran one case, not the count that found it.
        if (replay.empty())
            message << "\n\nThese sequences again: "
                    << detail::commandFor (testName, "TEMBRA_PICTURE_SEED=" + std::to_string (seed)
                                                         + " TEMBRA_PICTURE_SEQUENCES=" + std::to_string (count));

        if (! outcome.reproduce.empty())
            message << "\nThis sequence alone: " << detail::commandFor (testName, "TEMBRA_PICTURE_REPRODUCE=" + testName + ":" + outcome.reproduce);

        ADD_FAILURE() << message.str();
        return;
    }

    std::cout << "[ reach    ] " << testName << ": " << reach.summary() << std::endl;

    // The floors hold at the Release count, from the test's seed or another: more sequences only
    // raise the counts. A sanitizer pass, or TEMBRA_PICTURE_SEQUENCES below the Release count, runs
    // too few for them (the counts fall with the count, and a share over a few dozen sequences is
    // noise), and a replay runs one; those skip them.
    if (count < runs.sequences || ! replay.empty())
        return;

    for (const auto& shortfall : reach.shortfalls (runs.floors))
        ADD_FAILURE() << testName << " reaches too little: " << shortfall << ". " << reach.summary();
}

} // namespace editortest
