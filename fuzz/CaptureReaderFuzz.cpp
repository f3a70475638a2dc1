// Any bytes as a capture file: the reader must skip or refuse what it cannot trust, stay inside
// what it was given, and never allocate by what the file claims.
#include "PcapReader.h"

#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace nem;

namespace {

volatile std::uint8_t sink = 0;

void readAll(std::vector<std::uint8_t>& file) {
    std::FILE* stream = ::fmemopen(file.data(), file.size(), "rb");
    if (stream == nullptr)
        return; // fmemopen refuses an empty buffer
    try {
        PcapReader reader(stream);
        std::uint64_t datagrams = 0;
        while (const auto datagram = reader.next()) {
            // Touch both ends so AddressSanitizer sees any read outside the packet.
            if (datagram->size < 20)
                std::abort();
            sink = static_cast<std::uint8_t>(sink + datagram->data[0] +
                                             datagram->data[datagram->size - 1]);
            ++datagrams;
        }
        if (reader.next())
            std::abort();
    } catch (const CaptureError&) {
    }
}

// A valid raw-IPv4 file header, so that random bytes are also read as packet records.
constexpr std::uint8_t kRawHeader[24] = {0xD4, 0xC3, 0xB2, 0xA1, 2,    0, 4, 0,       0, 0, 0, 0, 0,
                                         0,    0,    0,    0xFF, 0xFF, 0, 0, DLT_RAW, 0, 0, 0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(data, data + size);
    readAll(file);
    std::vector<std::uint8_t> records(std::begin(kRawHeader), std::end(kRawHeader));
    records.insert(records.end(), data, data + size);
    readAll(records);
    return 0;
}
