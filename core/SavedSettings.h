#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <limits>
#include <vector>

class TembraAudioProcessor;

/** The range a loaded setting is limited to; by default the whole range of its type. */
template <typename T>
struct SettingLimits
{
    T lowest = std::numeric_limits<T>::lowest();
    T highest = std::numeric_limits<T>::max();
};

/** One analyser setting kept in the saved state's "SETTINGS" tree: its property name, how its
    atomic is written out and how a read value is converted, limited and stored.

    Settings are written in table order. On load a property that is absent, or whose value cannot be
    converted (NaN, infinity, an array...), leaves its setting as it was; positiveOrZero settings take
    a NaN or negative infinity as 0 instead.
*/
struct SavedSetting
{
    template <typename T>
    using Field = std::atomic<T>& (*) (TembraAudioProcessor&);

    /** Written as int, read as int and limited. */
    static SavedSetting integer (const char* name, Field<int> field, SettingLimits<int> limits = {});

    /** Written as double, read as double, narrowed to float and limited; afterLoad runs only when a
        value was stored. */
    static SavedSetting real (const char* name, Field<float> field, SettingLimits<float> limits = {},
                              std::function<void (TembraAudioProcessor&)> afterLoad = {});

    /** Written as double, read as double and narrowed to float; a value that is not greater than 0,
        NaN included, is stored as 0. */
    static SavedSetting positiveOrZero (const char* name, Field<float> field);

    /** Written and read as bool. */
    static SavedSetting boolean (const char* name, Field<bool> field);

    juce::Identifier name;
    std::function<juce::var (TembraAudioProcessor&)> save;
    std::function<void (TembraAudioProcessor&, const juce::var&)> load;  // only for a present property
};

/** The "SETTINGS" tree of the saved state. Any thread: every setting is an atomic. */
struct SavedSettings
{
    /** Every saved setting, in the order they stand in the tree. */
    static const std::vector<SavedSetting>& table();

    /** "SETTINGS" with one property per setting, loaded from the atomics. */
    static juce::ValueTree write (TembraAudioProcessor& processor);

    /** Stores each setting whose property the tree has, by atomic exchange. */
    static void read (TembraAudioProcessor& processor, const juce::ValueTree& settings);
};
