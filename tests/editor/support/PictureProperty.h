#pragma once

#include "tests/editor/support/WindowStandIn.h"

#include <rapidcheck.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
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
    TEMBRA_PICTURE_SEQUENCES=N runs N of them and TEMBRA_PICTURE_SEED=S starts from seed S. */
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
    bool inEverySequence = false;  // else a sequence leaves it out half the time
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

struct SequenceRuns
{
    int sequences;        // what the Release pass runs; TEMBRA_PICTURE_SEQUENCES overrides it
    int longestSequence;  // steps at most, before the closing paint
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
    };

    template <typename Scene>
    void showValue (const TablePart<Scene>& part, std::ostream& out)
    {
        out << "inputs drawn from:";

        for (const auto& line : part.lines)
            out << "\n  " << line.input;
    }

    /** Each sequence draws from a part of the table only (its lines for every sequence, and each of
        the others half the time): fewer kinds of input in one sequence make deep orders of those
        few likely, which an even mix of them all seldom reaches. */
    template <typename Scene>
    rc::Gen<TablePart<Scene>> partOf (const std::vector<InputLine<Scene>>& table)
    {
        return rc::gen::map (rc::gen::container<std::vector<bool>> (table.size(), rc::gen::arbitrary<bool>()),
                             [table] (const std::vector<bool>& chosen)
        {
            TablePart<Scene> part;

            for (std::size_t i = 0; i < table.size(); ++i)
                if (table[i].inEverySequence || chosen[i])
                    part.lines.push_back (table[i]);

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
            return rc::gen::map (lines[line].steps, [isInput = ! lines[line].inEverySequence] (NamedStep<Scene> step)
            {
                step.isInput = isInput;
                return step;
            });
        });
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

    /** RapidCheck's own listener would load its global configuration, which prints a seed of its
        own that draws nothing here; the failure names the seed that does. */
    struct QuietListener : rc::detail::TestListener
    {
        void onTestCaseFinished (const rc::detail::CaseDescription&) override {}
        void onShrinkTried (const rc::detail::CaseDescription&, bool) override {}
        void onTestFinished (const rc::detail::TestMetadata&, const rc::detail::TestResult&) override {}
    };

    template <typename Scene>
    std::string failureReport (std::uint64_t seed, float scale, const std::vector<NamedStep<Scene>>& steps, std::size_t failedAt,
                               const ::testing::AssertionResult& result)
    {
        std::ostringstream report;
        report << "seed " << seed << " (TEMBRA_PICTURE_SEED=" << seed << " draws these sequences again), scale " << scale << "\n";

        for (std::size_t i = 0; i < steps.size() && i < failedAt; ++i)
            report << "  " << (i + 1) << ". " << steps[i].name << "\n";

        report << "  " << (failedAt + 1) << ". " << (failedAt < steps.size() ? "paint" : "paint (the closing one)")
               << ": " << result.message();
        return report.str();
    }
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

/** Draws sequences of the table's inputs (a scale of 1 or 1.5 for each) and checks the window
    after each paint, and once more at the end; with endState given, the closing picture must also
    equal a whole paint of a scene built in the state the sequence ended with. Message thread. */
template <typename Scene>
void checkEveryOrderOfInputs (const std::vector<InputLine<Scene>>& inputs, SequenceRuns runs,
                              typename ReplayedWindow<Scene>::Factory make = [] { return std::make_unique<Scene>(); },
                              typename ReplayedWindow<Scene>::Step shown = {},
                              BuiltInTheEndState<Scene> endState = {})
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto testName = std::string (test->test_suite_name()) + "." + test->name();
    const auto seed = detail::environmentNumber ("TEMBRA_PICTURE_SEED", detail::seedOf (testName));

    rc::detail::TestParams params;
    params.seed = seed;
    const auto fixedCount = std::max (1, runs.sequences / detail::sequencesPerSanitizedOne);
    params.maxSuccess = (int) detail::environmentNumber ("TEMBRA_PICTURE_SEQUENCES", (std::uint64_t) fixedCount);

    const auto property = [&]
    {
        const auto scale = *rc::gen::element (1.0f, 1.5f);

        const auto lines = *detail::partOf (inputs);
        // Of any length up to the longest, evenly: RapidCheck's size would keep early sequences short.
        const auto steps = detail::withRepeatsResolved (*rc::gen::resize (runs.longestSequence,
            rc::gen::container<std::vector<NamedStep<Scene>>> (detail::anyStepOf (lines.lines))));
        ReplayedWindow<Scene> window (scale, make, shown);

        // One index past the steps: the closing paint.
        for (std::size_t i = 0; i <= steps.size(); ++i)
        {
            if (i < steps.size() && steps[i].act != nullptr)
            {
                window.step (steps[i].act);
                continue;
            }

            if (i == steps.size() && endState.settle != nullptr)
                window.step (endState.settle);

            if (const auto result = window.paintAndCheck(); ! result)
                RC_FAIL (detail::failureReport (seed, scale, steps, i, result));
        }

        if (endState.rebuild != nullptr)
            if (const auto result = window.showsWhatThisSceneShows (*endState.rebuild (window.scene())); ! result)
                RC_FAIL (detail::failureReport (seed, scale, steps, steps.size(),
                                                ::testing::AssertionFailure() << "against a scene built in the state it ended in: "
                                                                              << result.message()));
    };

    rc::detail::TestMetadata metadata;
    metadata.id = testName;
    metadata.description = testName;
    detail::QuietListener listener;
    const auto result = rc::detail::checkTestable (property, metadata, params, listener,
                                                   std::unordered_map<std::string, rc::detail::Reproduce> {});

    if (! result.template is<rc::detail::SuccessResult>())
    {
        std::ostringstream message;
        rc::detail::printResultMessage (result, message);
        ADD_FAILURE() << message.str();
    }
}

} // namespace editortest
