/*
 * Keeps the most recent log entries in one process-wide instance; log and getEntries take the same
 * lock, log drops the oldest entry before appending once the cap is reached, and getEntries
 * returns a copy, so a caller's list never changes while it reads it.
 */
#include "room/DiagnosticLog.h"

namespace vantor
{

DiagnosticLog& DiagnosticLog::getInstance()
{
    static DiagnosticLog instance;
    return instance;
}

DiagnosticLog::DiagnosticLog()
{
    entries.reserve (maxEntries);

   #if JUCE_WINDOWS
    platform = "win";
   #elif JUCE_MAC
    platform = "mac";
   #else
    platform = "linux";
   #endif
}

void DiagnosticLog::log (const juce::String& level, const juce::String& message, const juce::var& context)
{
    const juce::ScopedLock sl (lock);

    // Erasing the front shifts the rest down, so the vector stays oldest first.
    if (entries.size() >= maxEntries)
        entries.erase (entries.begin());

    entries.push_back ({ level, message.substring (0, maxMessageLength), nowIso8601(), context });
}

void DiagnosticLog::info (const juce::String& message, const juce::var& context)
{
    log ("INFO", message, context);
}

void DiagnosticLog::warning (const juce::String& message, const juce::var& context)
{
    log ("WARNING", message, context);
}

std::vector<DiagnosticLog::Entry> DiagnosticLog::getEntries() const
{
    const juce::ScopedLock sl (lock);
    return entries;
}

juce::String DiagnosticLog::nowIso8601()
{
    return juce::Time::getCurrentTime().toISO8601 (true);
}

} // namespace vantor
