#pragma once
// What the window says of its --record capture: at the end on standard error, and in an error box
// as soon as a write fails.

#include <QString>

namespace nem {

class PcapRecorder;

// What reached the capture and what did not, one line each, every line after linePrefix; after a
// failed write also its cause and what to change.
QString recordingText(const PcapRecorder& recorder, const QString& path, const QString& linePrefix);

} // namespace nem
