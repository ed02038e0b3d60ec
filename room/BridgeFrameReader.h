#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace vantor
{

/** Cuts the bytes that the remote script sends into the texts of its frames (a 4-byte big-endian
    length, then that many bytes of UTF-8). Bytes go in as the socket delivers them, in pieces of any
    size: a frame may arrive in many pieces, and one piece may hold several frames.

    A length outside 1 to 1 MiB leaves the stream without a frame boundary to find again: the reader
    then fails for good and ignores further bytes, and the connection must be dropped. One thread at
    a time.
*/
class BridgeFrameReader
{
public:
    /** Keeps the bytes; nothing is read from them before nextFrame. */
    void append (const void* data, size_t numBytes);

    /** The text of the oldest whole frame not yet taken (decoded by decodeFrameBody, so it may be
        empty), or nothing while no frame is complete or once the reader has failed. */
    std::optional<juce::String> nextFrame();

    /** True once a frame announced a length outside 1 to 1 MiB. */
    bool hasFailed() const noexcept { return failed; }

    /** Bytes still missing from the oldest incomplete frame: the rest of its header, or the rest of
        its body once the header is whole; 0 while a whole frame waits or after a failure. Reading
        no more than this from the socket leaves the next frame's bytes in the socket. */
    size_t bytesToCompleteFrame() const noexcept;

    /** Forgets every byte and the failure, for a new connection. */
    void reset();

private:
    size_t numBuffered() const noexcept { return buffer.size() - readPosition; }
    bool checkHeader();

    std::vector<char> buffer;
    size_t readPosition = 0;   // bytes before it belong to frames already taken
    bool failed = false;
};

} // namespace vantor
