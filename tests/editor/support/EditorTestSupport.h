#pragma once

#include "editor/TembraAudioProcessorEditor.h"
#include "tests/room/support/StandInScript.h"

#include <initializer_list>
#include <memory>

namespace editortest
{

/** The processor's own editor, as a host gets it. */
inline std::unique_ptr<TembraAudioProcessorEditor> openEditor (TembraAudioProcessor& processor)
{
    return std::unique_ptr<TembraAudioProcessorEditor> (dynamic_cast<TembraAudioProcessorEditor*> (processor.createEditor()));
}

/** Points the editor's own bridge, handlers and all, at the stand-in instead of port 9877. */
inline void connectToStandIn (TembraAudioProcessorEditor& editor, const standin::StandInScript& script)
{
    editor.getBridge().stop();
    editor.getBridge().start (TembraAudioProcessorEditor::bridgeHost, script.port());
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

} // namespace editortest
