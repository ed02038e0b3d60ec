/*
 * Buffers socket bytes in a vector with a read position, and cuts whole length-prefixed frames off
 * its front. append only stores bytes. nextFrame checks the header, waits until the whole body is
 * buffered, then decodes it and advances past it. bytesToCompleteFrame tells the caller how much
 * more to read. A bad header sets a failure that only reset clears.
 */
#include "room/BridgeFrameReader.h"

#include "room/BridgeMessage.h"


namespace vantor
{

namespace
{
    constexpr size_t headerBytes = 4;
}

void BridgeFrameReader::append (const void* data, size_t numBytes)
{
    if (failed || numBytes == 0)
        return;

    // Taken frames are dropped from the front only once they are half the buffer, so that a piece
    // holding thousands of small frames costs linear time, not quadratic.
    if (readPosition > 0 && readPosition >= buffer.size() / 2)
    {
        buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) readPosition);
        readPosition = 0;
    }

    const auto* bytes = static_cast<const char*> (data);
    buffer.insert (buffer.end(), bytes, bytes + numBytes);
}

bool BridgeFrameReader::checkHeader()
{
    if (failed || numBuffered() < headerBytes)
        return false;

    // A header that announces 0 bytes or more than 1 MiB leaves no way to find the next frame. The
    // buffer is therefore dropped, and every later append is ignored.
    if (! isAcceptedFrameLength (readFrameLength (reinterpret_cast<const std::uint8_t*> (buffer.data() + readPosition))))
    {
        failed = true;
        buffer.clear();
        readPosition = 0;
        return false;
    }

    return true;
}

std::optional<juce::String> BridgeFrameReader::nextFrame()
{
    if (! checkHeader())
        return std::nullopt;

    const auto* header = buffer.data() + readPosition;
    const auto numBytes = (size_t) readFrameLength (reinterpret_cast<const std::uint8_t*> (header));

    if (numBuffered() < headerBytes + numBytes)
        return std::nullopt;

    auto text = decodeFrameBody (header + headerBytes, numBytes);
    readPosition += headerBytes + numBytes;

    // Once every byte has been taken, starting again at position 0 spares append the erase.
    if (readPosition == buffer.size())
    {
        buffer.clear();
        readPosition = 0;
    }

    return text;
}

size_t BridgeFrameReader::bytesToCompleteFrame() const noexcept
{
    if (failed)
        return 0;

    const auto buffered = numBuffered();

    if (buffered < headerBytes)
        return headerBytes - buffered;

    const auto numBytes = (size_t) readFrameLength (reinterpret_cast<const std::uint8_t*> (buffer.data() + readPosition));

    if (! isAcceptedFrameLength ((std::uint32_t) numBytes))
        return 0;

    // With 10 bytes buffered and a header that announces 20, 4 + 20 - 10 = 14 bytes are still
    // missing.
    return buffered >= headerBytes + numBytes ? 0 : headerBytes + numBytes - buffered;
}

void BridgeFrameReader::reset()
{
    buffer.clear();
    readPosition = 0;
    failed = false;
}

} // namespace vantor
