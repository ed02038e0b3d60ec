#pragma once

#include "editor/TembraAudioProcessorEditor.h"
#include "tests/room/support/StandInScript.h"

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

} // namespace editortest
