#pragma once
// The file a capture is read from, opened once and read from its start in one pass or several. A
// regular file is read from the disk again for each pass. A pipe, a FIFO or a device can be read
// only once: for one pass it is streamed, for several its bytes are read once and held in memory,
// up to a limit. A FIFO that no program writes to is waited for kFifoWriterWait, then refused,
// where opening it plainly would block until a writer comes, for ever; a terminal is refused.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace nem {

// How long a FIFO without a writer is waited for before it is refused: ample for a writer started
// beside the reader, and short enough that the refusal comes within a second.
inline constexpr std::chrono::milliseconds kFifoWriterWait{500};
// The most a capture that cannot be read twice is held in memory for several passes: about two
// hours of four slots reporting at 60 Hz (144 bytes a report with its record and headers).
inline constexpr std::size_t kMaxHeldCaptureSize = std::size_t{256} * 1024 * 1024; // bytes

enum class CapturePasses : std::uint8_t { One, Several };

class CaptureSource {
public:
    // Opens the capture at path; throws CaptureError for a folder, a terminal, a FIFO with no
    // writer, or a capture that must be held and is larger than holdLimit (bytes).
    CaptureSource(const std::string& path, CapturePasses passes,
                  std::size_t holdLimit = kMaxHeldCaptureSize);
    ~CaptureSource();
    CaptureSource(const CaptureSource&) = delete;
    CaptureSource& operator=(const CaptureSource&) = delete;

    // A stream at the capture's start for the next pass; the caller owns it and closes it before
    // asking for the next. Throws CaptureError when no pass is left (one-pass) or the file fails.
    std::FILE* startPass();
    // "session.pcap: ", the start of every error text about this capture.
    std::string errorPrefix() const { return path + ": "; }
    // Whether the capture is held in memory, and its size then (bytes).
    bool held() const { return holding; }
    std::size_t heldSize() const { return bytes.size(); }

private:
    // Opens the file and, for several passes over a stream, reads it into memory.
    void open(CapturePasses passes, std::size_t holdLimit);
    // Waits for a writer of the FIFO at fd; the byte read while looking for one goes to pending.
    void awaitWriter();
    // Reads the rest of the stream into bytes, refusing more than holdLimit.
    void holdAll(std::size_t holdLimit);

    std::string path;
    int fd = -1;           // the open file; for a one-pass stream until its pass starts
    bool seekable = false; // a regular file, read from the disk for each pass
    bool holding = false;  // several passes over a stream: bytes holds it all
    int pending = EOF;     // a byte read ahead from a stream, not yet handed on
    std::vector<std::uint8_t> bytes;
};

} // namespace nem
