// Feeds arbitrary bytes to the bridge's incoming side as the remote script could send them: the
// frame reader (in pieces whose size the first input byte chooses), then the client's dispatch of
// each frame's text, with handlers that do what the editor's do: a "room_state" syncs the room
// model, an ack reaches a capture controller, the others read their argument. The fuzzing thread
// is the message thread, and every posted delivery runs before the next input.
//
// Beyond the sanitizers' findings, an input fails when the frames depend on how the bytes were cut,
// or when the model ends with two tracks of one id or more tracks than the session listed.

#include "core/TembraAudioProcessor.h"
#include "editor/TembraAudioProcessorEditor.h"
#include "room/BridgeFrameReader.h"
#include "room/RoomCaptureController.h"
#include "room/TcpBridgeClient.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace juce::detail
{
    // JUCE's own step of the message loop (juce_Messaging_linux.cpp): runs what is posted, without
    // the sleep that runDispatchLoopUntil adds when nothing is.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    /** The client, never started: the fuzzer hands it the texts that its socket would deliver. */
    struct UnconnectedClient : vantor::TcpBridgeClient
    {
        using vantor::TcpBridgeClient::handleMessage;
    };

    struct Rig
    {
        Rig()
        {
            const auto touch = [] (juce::var value) { juce::JSON::toString (value, true); };

            client.onSessionState = touch;
            client.onNotes = touch;
            client.onMeterExtended = touch;
            client.onDeepAnalysisRequest = touch;
            client.onDeepAnalysisResult = touch;
            client.onScanProgress = touch;
            client.onScanComplete = touch;
            client.onTrackAdded = touch;
            client.onDeviceInserted = touch;
            client.onClipTriggered = touch;
            client.onTrackRenamed = touch;
            client.onSelectionChanged = touch;
            client.onDetailClipChanged = touch;
            client.onTempoChanged = touch;
            client.onTransportPlay = [this] (juce::var) { controller.transportPlaying = true; };
            client.onTransportStop = [this] (juce::var) { controller.transportPlaying = false; };
            client.onAck = [this] (juce::String id, bool ok, juce::var) { controller.handleAck (id, ok); };

            client.onRoomState = [this] (juce::var message)
            {
                const auto tracks = parseSessionTracks (message);

                if (! tracks)
                    return;

                processor.roomModel.syncWithSession (*tracks);
                checkModel (tracks->size());
            };
        }

        void checkModel (size_t numListed) const
        {
            const auto& tracks = processor.roomModel.tracks;
            std::unordered_set<juce::int64> ids;

            for (const auto& t : tracks)
                if (! ids.insert (t.lomId).second)
                    std::abort();

            if (tracks.size() > numListed)
                std::abort();
        }

        TembraAudioProcessor processor;
        UnconnectedClient client;
        vantor::RoomCaptureController controller { &client, &processor, &processor.roomModel };
    };

    std::vector<juce::String> readFrames (const uint8_t* data, size_t size, size_t pieceSize, bool& failed)
    {
        vantor::BridgeFrameReader reader;
        std::vector<juce::String> texts;

        for (size_t i = 0; i < size; i += pieceSize)
        {
            reader.append (data + i, std::min (pieceSize, size - i));

            while (auto text = reader.nextFrame())
                texts.push_back (*text);
        }

        failed = reader.hasFailed();
        return texts;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never destroyed: libFuzzer ends the program through exit(), when JUCE's own function-local
    // statics (the list of objects deleted at shutdown among them) may already be gone.
    [[maybe_unused]] static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto& rig = *new Rig();

    if (size < 1)
        return 0;

    // Pieces of 1 to 255 bytes, or 0 for the whole stream in one read.
    const auto pieceSize = data[0] == 0 ? size : (size_t) data[0];
    ++data;
    --size;

    bool failedInPieces = false, failedWhole = false;
    const auto texts = readFrames (data, size, std::max<size_t> (pieceSize, 1), failedInPieces);

    if (texts != readFrames (data, size, std::max<size_t> (size, 1), failedWhole) || failedInPieces != failedWhole)
        std::abort();

    for (const auto& text : texts)
    {
        // The client drops the connection on an empty text, as on any failed read.
        if (text.isEmpty())
            break;

        rig.client.handleMessage (text);
    }

    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }

    return 0;
}
