#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vantor
{

/** The plug-in's process-wide in-memory log: the 50 most recent entries, oldest first.

    The session bridge writes its connection events here from the bridge thread and a refused command
    from the message thread. Nothing is written to a file, the console or the host. Every operation may
    be called from any thread; the log's lock is the last in the bridge's lock order (queue, socket,
    log) and nothing else is locked or called out to while it is held.
*/
class DiagnosticLog
{
public:
    struct Entry
    {
        juce::String level;      // "INFO" or "WARNING"
        juce::String message;    // at most 500 characters
        juce::String timestamp;  // local time, ISO 8601 with milliseconds and UTC offset
        juce::var context;       // shares the caller's object, it is not cloned
    };

    static constexpr size_t maxEntries = 50;
    static constexpr int maxMessageLength = 500;

    static DiagnosticLog& getInstance();

    /** Appends an entry, dropping the oldest when 50 are held. The message is cut to its first 500
        characters (characters, not bytes). */
    void log (const juce::String& level, const juce::String& message, const juce::var& context);
    void info (const juce::String& message, const juce::var& context);
    void warning (const juce::String& message, const juce::var& context);

    /** A copy of the entries, oldest first. */
    std::vector<Entry> getEntries() const;

    /** The current local time as juce::Time::toISO8601 writes it, e.g. 2026-03-14T09:26:53.589+01:00,
        or with "Z" in place of the offset when local time is UTC. */
    static juce::String nowIso8601();

private:
    DiagnosticLog();

    juce::CriticalSection lock;
    std::vector<Entry> entries;
    juce::String pluginVersion;
    juce::String platform;

    JUCE_DECLARE_NON_COPYABLE (DiagnosticLog)
};

} // namespace vantor
