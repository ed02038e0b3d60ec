/*
 * Tests the process-wide diagnostic log through its singleton: a bounded list of the newest fifty
 * entries, each holding a level, a message cut to 500 characters, a context var and a local ISO
 * 8601 time stamp. Every test shares the one instance and whatever entries earlier tests left in
 * it. Each test therefore tags its messages with a fresh Uuid marker or looks only at the newest
 * entries, and none clears the log. The helpers build a context object, switch the C library's
 * time zone for a scope, and turn a matched time stamp back into a UTC instant so it can be
 * checked against the clock.
 */
#include "room/DiagnosticLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <thread>

using vantor::DiagnosticLog;

namespace
{
    // The new DynamicObject is owned by the returned var's reference count, so the caller never
    // deletes it.
    juce::var contextWith (const juce::String& key, const juce::var& value)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty (key, value);
        return juce::var (object);
    }

    /** Sets TZ for the scope and restores it after; tzset() makes the C library read it again. */
    struct ScopedTimeZone
    {
        explicit ScopedTimeZone (const char* zone)
        {
            // The old value is copied into a std::string before setenv, which may replace the
            // storage that getenv's pointer refers to.
            if (const auto* old = std::getenv ("TZ"))
                previous = old;

            hadPrevious = std::getenv ("TZ") != nullptr;
            ::setenv ("TZ", zone, 1);
            ::tzset();
        }

        ~ScopedTimeZone()
        {
            if (hadPrevious)
                ::setenv ("TZ", previous.c_str(), 1);
            else
                ::unsetenv ("TZ");

            ::tzset();
        }

        std::string previous;
        bool hadPrevious = false;
    };

    /** Days from 1970-01-01 to a civil date (proleptic Gregorian), the usual era-based reckoning. */
    long long daysFromCivil (long long y, unsigned m, unsigned d)
    {
        // Counting March as the first month puts the leap day last in the year. For 1970-01-01: y
        // = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 4 * 146097 + 135080 - 719468 =
        // 0.
        y -= m <= 2;
        const auto era = (y >= 0 ? y : y - 399) / 400;
        const auto yoe = (unsigned) (y - era * 400);
        const auto doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
        const auto doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + (long long) doe - 719468;
    }

    /** The UTC instant that a time stamp of the log's format names, in ms since 1970. */
    long long instantOf (const std::smatch& m)
    {
        // Groups 1 to 7 hold year, month, day, hour, minute, second and milliseconds; group 8 is
        // "Z" or the offset, and groups 9 to 11 hold its sign, hours and minutes.
        const auto field = [&m] (size_t i) { return std::stoll (m[i].str()); };
        const auto localMs = (daysFromCivil (field (1), (unsigned) field (2), (unsigned) field (3)) * 86400
                              + field (4) * 3600 + field (5) * 60 + field (6)) * 1000 + field (7);

        long long offsetMinutes = 0;

        if (m[8].str() != "Z")
        {
            const auto sign = m[9].str() == "-" ? -1 : 1;
            offsetMinutes = sign * (field (10) * 60 + field (11));
        }

        // The offset is subtracted to reach UTC: 10:00 at +05:30 is 04:30 UTC.
        return localMs - offsetMinutes * 60000;
    }
}

//==============================================================================
TEST (DiagnosticLog, KeepsTheNewestFiftyOldestFirst)
{
    auto& log = DiagnosticLog::getInstance();
    const auto marker = juce::Uuid().toString();

    // Fifty-one entries are added, one over the bound, so exactly the first is pushed out.
    for (int i = 1; i <= 51; ++i)
        log.info (marker + " " + juce::String (i), contextWith ("n", i));

    const auto entries = log.getEntries();
    ASSERT_EQ (entries.size(), 50u);
    EXPECT_EQ (entries.front().message, marker + " 2");   // the 51st dropped the first
    EXPECT_EQ (entries.back().message, marker + " 51");

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].level, "INFO");
        // Entry i holds the message numbered i + 2, so its context n runs from 2 to 51.
        EXPECT_EQ (static_cast<int> (entries[i].context["n"]), (int) i + 2);
    }
}

TEST (DiagnosticLog, CutsMessagesAfter500CharactersNotBytes)
{
    auto& log = DiagnosticLog::getInstance();

    struct Case { juce::String message; int expectedLength; };

    const auto eAcute = juce::String::fromUTF8 ("\xc3\xa9");
    // Five hundred and one é characters take 1002 bytes, and the cut must still keep 500
    // characters, not 500 bytes.
    const Case cases[] = {
        { juce::String::repeatedString ("a", 500), 500 },
        { juce::String::repeatedString ("a", 501), 500 },
        { juce::String::repeatedString (eAcute, 501), 500 },   // 1002 bytes of UTF-8
        { juce::String(), 0 },
    };

    for (const auto& c : cases)
    {
        log.warning (c.message, {});
        const auto entry = log.getEntries().back();
        EXPECT_EQ (entry.level, "WARNING");
        EXPECT_EQ (entry.message.length(), c.expectedLength);
        EXPECT_EQ (entry.message, c.message.substring (0, 500));
        // An empty context given as {} stays void in the entry.
        EXPECT_TRUE (entry.context.isVoid());
    }
}

TEST (DiagnosticLog, ContextSharesTheCallersObject)
{
    auto& log = DiagnosticLog::getInstance();
    const auto context = contextWith ("host", "127.0.0.1");
    log.log ("INFO", "shared", context);

    // Equal object pointers show that the entry keeps a reference to the caller's object and not a
    // copy.
    EXPECT_EQ (log.getEntries().back().context.getDynamicObject(), context.getDynamicObject());
}

TEST (DiagnosticLog, WritersOnEightThreadsEachAddWholeEntries)
{
    auto& log = DiagnosticLog::getInstance();
    const auto marker = juce::Uuid().toString();
    constexpr int numThreads = 8;
    // Forty-eight entries fit within the bound of fifty, so none of this test's entries is pushed
    // out by the others.
    constexpr int perThread = 6;  // 48 entries: all of them stay in the log

    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&log, &marker, t]
        {
            for (int i = 0; i < perThread; ++i)
            {
                auto* context = new juce::DynamicObject();
                context->setProperty ("thread", t);
                context->setProperty ("seq", i);
                log.warning (marker + " " + juce::String (t) + " " + juce::String (i), juce::var (context));
            }
        });

    for (auto& thread : threads)
        thread.join();

    std::vector<int> nextSeq (numThreads, 0);
    int ours = 0;

    for (const auto& entry : log.getEntries())
    {
        if (! entry.message.startsWith (marker))
            continue;

        ++ours;
        const auto t = static_cast<int> (entry.context["thread"]);
        const auto seq = static_cast<int> (entry.context["seq"]);
        ASSERT_TRUE (juce::isPositiveAndBelow (t, numThreads));
        EXPECT_EQ (entry.message, marker + " " + juce::String (t) + " " + juce::String (seq));
        EXPECT_EQ (entry.level, "WARNING");
        // Entries from different threads may interleave, but each thread's own entries must appear
        // in the order it wrote them.
        EXPECT_EQ (seq, nextSeq[(size_t) t]++);  // each thread's entries in its own order
    }

    EXPECT_EQ (ours, numThreads * perThread);
}

TEST (DiagnosticLog, HeavyConcurrentWritingLeavesFiftyWholeEntries)
{
    auto& log = DiagnosticLog::getInstance();
    const auto marker = juce::Uuid().toString();

    std::vector<std::thread> threads;

    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&log, &marker, t]
        {
            // Sixteen thousand writes far exceed the bound. Each surviving entry must still be
            // whole: its message, level and context all come from the same call.
            for (int i = 0; i < 2000; ++i)
                log.log (i % 2 == 0 ? "INFO" : "WARNING", marker + ":" + juce::String (t) + ":" + juce::String (i),
                         contextWith ("seq", i));
        });

    for (auto& thread : threads)
        thread.join();

    const auto entries = log.getEntries();
    ASSERT_EQ (entries.size(), 50u);

    for (const auto& entry : entries)
    {
        const auto parts = juce::StringArray::fromTokens (entry.message, ":", "");
        ASSERT_EQ (parts.size(), 3);
        EXPECT_EQ (parts[0], marker);
        EXPECT_EQ (parts[2].getIntValue(), static_cast<int> (entry.context["seq"]));
        // Even sequence numbers were logged as INFO and odd ones as WARNING, so the level must
        // match the parity taken from the message.
        EXPECT_EQ (entry.level, parts[2].getIntValue() % 2 == 0 ? "INFO" : "WARNING");
    }
}

//==============================================================================
TEST (DiagnosticLog, TimeStampIsLocalIso8601WithMillisecondsAndTheZoneOffset)
{
    // Groups 1 to 7 are the local fields. Group 8 takes either "Z" or a signed offset, and the
    // offset's sign, hours and minutes are captured in groups 9 to 11.
    const std::regex format (R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})(Z|([+-])(\d{2}):(\d{2})))");

    struct Case { const char* zone; const char* suffix; };

    const Case cases[] = {
        { "UTC",          "Z" },
        { "<+0530>-5:30", "+05:30" },  // POSIX zones count west of Greenwich as positive
        { "<-03>3",       "-03:00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zone);
        // The zone stays in force until the end of this iteration, covering both nowIso8601 and
        // the stamp made by info.
        const ScopedTimeZone zone (c.zone);

        // Both stamps are taken between the two clock readings, so a stamp whose fields or offset
        // are wrong by even a minute falls outside the range.
        const auto before = juce::Time::currentTimeMillis();
        const auto stamp = DiagnosticLog::nowIso8601().toStdString();
        DiagnosticLog::getInstance().info ("stamped", {});
        const auto entryStamp = DiagnosticLog::getInstance().getEntries().back().timestamp.toStdString();
        const auto after = juce::Time::currentTimeMillis();

        for (const auto& text : { stamp, entryStamp })
        {
            std::smatch m;
            ASSERT_TRUE (std::regex_match (text, m, format)) << text;
            EXPECT_EQ (text.substr (text.size() - std::strlen (c.suffix)), c.suffix);

            // The local fields and the offset together name the moment the stamp was taken.
            const auto instant = instantOf (m);
            EXPECT_GE (instant, before);
            EXPECT_LE (instant, after);
        }
    }
}
