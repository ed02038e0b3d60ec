// Feeds arbitrary bytes to setStateInformation, as a damaged project or a hostile host could.
// The fuzzing thread is the message thread, so a restored room reaches the model at once.
//
// Beyond the sanitizers' findings, an input fails when the state it leaves behind does not survive
// its own round trip: saving, loading into a new instance and saving again must give the same bytes.

#include "core/TembraAudioProcessor.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    TembraAudioProcessor processor;
    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    TembraAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock savedAgain;
    reloaded.getStateInformation (savedAgain);

    if (savedAgain != saved)
        std::abort();

    return 0;
}
