// The recorder and the reader in a build without libpcap: each refuses its file, so that the
// programs' code paths stay the same and only the command lines decide what is offered.
#include "CaptureSource.h"
#include "PcapReader.h"
#include "PcapRecorder.h"
#include "PcapSupport.h"

#include <stdexcept>

namespace nem {

struct PcapRecorder::Writer {};

PcapRecorder::PcapRecorder(const std::string& path, std::size_t) {
    throw std::runtime_error(path + ": " + kNoPcapReason);
}

PcapRecorder::~PcapRecorder() = default;

void PcapRecorder::onDatagram(const DatagramEvent&) noexcept {}

void PcapRecorder::close() {}

std::uint64_t PcapRecorder::recordedCount() const {
    return 0;
}

std::uint64_t PcapRecorder::notRecordedCount() const {
    return 0;
}

CaptureSource::CaptureSource(const std::string& path_, CapturePasses, std::size_t) : path(path_) {
    throw CaptureError(errorPrefix() + kNoPcapReason);
}

CaptureSource::~CaptureSource() = default;

std::FILE* CaptureSource::startPass() {
    throw CaptureError(errorPrefix() + kNoPcapReason);
}

int PcapRecorder::writeError() const {
    return 0;
}

OutputTally PcapRecorder::tally(const std::string& path) const {
    OutputTally t;
    t.path = path;
    return t;
}

struct PcapReader::Handle {};

PcapReader::PcapReader(const std::string& path) {
    throw CaptureError(path + ": " + kNoPcapReason);
}

PcapReader::PcapReader(std::FILE* stream, const std::string& errorPrefix) {
    std::fclose(stream);
    throw CaptureError(errorPrefix + kNoPcapReason);
}

PcapReader::~PcapReader() = default;

std::optional<CapturedDatagram> PcapReader::next() {
    return std::nullopt;
}

std::uint64_t PcapReader::skipped(CaptureSkip) const {
    return 0;
}

std::uint64_t PcapReader::skippedTotal() const {
    return 0;
}

} // namespace nem
