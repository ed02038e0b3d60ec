#pragma once

#include "editor/TembraAudioProcessorEditor.h"
#include "tests/room/support/StandInScript.h"

#include <initializer_list>
#include <memory>

namespace editortest
{

/** The processor's own editor, as a host gets it; its bridge goes to the port that the test
    program gave every editor, which refuses it. */
inline std::unique_ptr<TembraAudioProcessorEditor> openEditor (TembraAudioProcessor& processor)
{
    return std::unique_ptr<TembraAudioProcessorEditor> (dynamic_cast<TembraAudioProcessorEditor*> (processor.createEditor()));
}

/** The processor's editor with its own bridge, handlers and all, linked to the stand-in from the
    start. */
inline std::unique_ptr<TembraAudioProcessorEditor> openEditor (TembraAudioProcessor& processor, const standin::StandInScript& script)
{
    return std::make_unique<TembraAudioProcessorEditor> (processor, script.port());
}

/** A session of two tracks, Kick (id 11, centre) and Bass (id 12, a little left), with the same
    low-range measurement stored for each id given. */
inline void syncKickAndBass (RoomTrackModel& model, std::initializer_list<juce::int64> measuredIds)
{
    SessionTrackInfo kick, bass;
    kick.lomId = 11;
    kick.name = "Kick";
    kick.colour = 0xff3030;
    bass.lomId = 12;
    bass.index = 1;
    bass.name = "Bass";
    bass.colour = 0x3080ff;
    bass.pan = -0.3f;
    model.syncWithSession ({ kick, bass });

    TrackMeasurement measurement;
    measurement.level = -9.0f;
    measurement.centroid = 80.0f;
    measurement.low = 40.0f;
    measurement.high = 160.0f;

    for (auto id : measuredIds)
        model.storeMeasurement (id, measurement);
}

/** A processor prepared at 48 kHz with Kick (measured) and Bass in its room, and its editor open. */
struct OpenEditorFixture
{
    OpenEditorFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        syncKickAndBass (processor.roomModel, { 11 });
        editor = openEditor (processor);
    }

    TembraAudioProcessor processor;
    std::unique_ptr<TembraAudioProcessorEditor> editor;
};

} // namespace editortest
