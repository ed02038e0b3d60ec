/*
 * Describes each saved processor setting as a name with a save function and a load function. Four
 * factory helpers build them, and they differ in how a stored var is checked and clamped. table
 * builds the list once. write turns it into a "SETTINGS" tree, and read applies only the
 * properties present, so a setting missing from older state keeps its current value. Each field is
 * an atomic reached through an accessor, and every load stores with exchange.
 */
#include "core/SavedSettings.h"

#include "core/StateValue.h"
#include "core/TembraAudioProcessor.h"

// A value that StateValue::toInt rejects leaves the setting unchanged. An accepted one is clamped:
// a saved speed of 5 loads as 2.
SavedSetting SavedSetting::integer (const char* name, Field<int> field, SettingLimits<int> limits)
{
    return { name,
             [field] (TembraAudioProcessor& p) { return juce::var (field (p).load()); },
             [field, limits] (TembraAudioProcessor& p, const juce::var& value)
             {
                 if (const auto read = StateValue::toInt (value))
                     field (p).exchange (juce::jlimit (limits.lowest, limits.highest, *read));
             } };
}

// afterLoad runs only when a value was actually stored, so a rejected minDb leaves maxDb alone.
SavedSetting SavedSetting::real (const char* name, Field<float> field, SettingLimits<float> limits,
                                 std::function<void (TembraAudioProcessor&)> afterLoad)
{
    return { name,
             [field] (TembraAudioProcessor& p) { return juce::var ((double) field (p).load()); },
             [field, limits, afterLoad] (TembraAudioProcessor& p, const juce::var& value)
             {
                 if (const auto read = StateValue::toFiniteFloat (value))
                 {
                     field (p).exchange (juce::jlimit (limits.lowest, limits.highest, *read));

                     if (afterLoad)
                         afterLoad (p);
                 }
             } };
}

SavedSetting SavedSetting::positiveOrZero (const char* name, Field<float> field)
{
    return { name,
             [field] (TembraAudioProcessor& p) { return juce::var ((double) field (p).load()); },
             [field] (TembraAudioProcessor& p, const juce::var& value)
             {
                 // NaN and -inf are numbers that are not above 0; +inf and values beyond the float
                 // range have no float to store and leave the setting as it was.
                 if (const auto read = StateValue::toDouble (value); read.has_value() && ! (*read > 0.0))
                     field (p).exchange (0.0f);
                 else if (const auto finite = StateValue::toFiniteFloat (value))
                     field (p).exchange (*finite);
             } };
}

SavedSetting SavedSetting::boolean (const char* name, Field<bool> field)
{
    return { name,
             [field] (TembraAudioProcessor& p) { return juce::var (field (p).load()); },
             [field] (TembraAudioProcessor& p, const juce::var& value)
             {
                 if (const auto read = StateValue::toBool (value))
                     field (p).exchange (*read);
             } };
}

//==============================================================================
const std::vector<SavedSetting>& SavedSettings::table()
{
    using P = TembraAudioProcessor;

    // The list is built on the first call, with the thread-safe initialisation of a function-local
    // static, and shared afterwards. Its order is the order in which write adds the properties.
    static const std::vector<SavedSetting> settings {
        SavedSetting::integer ("fftOrder", [] (P& p) -> auto& { return p.spectrumAnalyser.requestedOrder; },
                               { SpectrumAnalyser::minOrder, SpectrumAnalyser::maxOrder }),
        SavedSetting::integer ("speed", [] (P& p) -> auto& { return p.spectrumAnalyser.speed; }, { 0, 2 }),
        SavedSetting::positiveOrZero ("smoothing", [] (P& p) -> auto& { return p.spectrumAnalyser.smoothing; }),
        SavedSetting::real ("slope", [] (P& p) -> auto& { return p.spectrumAnalyser.slope; }),
        SavedSetting::real ("minDb", [] (P& p) -> auto& { return p.spectrumAnalyser.minDb; }, {},
                            [] (P& p) { p.spectrumAnalyser.maxDb.exchange (0.0f); }),
        SavedSetting::boolean ("peakHold", [] (P& p) -> auto& { return p.spectrumAnalyser.peakHold; }),
        SavedSetting::integer ("refGenre", [] (P& p) -> auto& { return p.spectrumAnalyser.refGenre; }),
        SavedSetting::boolean ("trigger", [] (P& p) -> auto& { return p.scopeCapture.triggerEnabled; }),
        SavedSetting::real ("triggerLevel", [] (P& p) -> auto& { return p.scopeCapture.triggerLevel; }, { -1.0f, 1.0f }),
    };

    return settings;
}

juce::ValueTree SavedSettings::write (TembraAudioProcessor& processor)
{
    juce::ValueTree settings ("SETTINGS");

    for (const auto& setting : table())
        settings.setProperty (setting.name, setting.save (processor), nullptr);

    return settings;
}

void SavedSettings::read (TembraAudioProcessor& processor, const juce::ValueTree& settings)
{
    // Absent properties are skipped instead of loaded, since settings[name] would yield a void var
    // for them.
    for (const auto& setting : table())
        if (settings.hasProperty (setting.name))
            setting.load (processor, settings[setting.name]);
}
