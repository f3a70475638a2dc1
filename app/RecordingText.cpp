#include "RecordingText.h"

#include "OutputTally.h"
#include "PcapRecorder.h"

#include <QFile>

#include <string>

namespace nem {

QString recordingText(const PcapRecorder& recorder, const QString& path,
                      const QString& linePrefix) {
    QString text;
    // The lines name the path as it was given.
    OutputTally tally = recorder.tally(QFile::encodeName(path).toStdString());
    for (const std::string& line : outputTallyLines(tally))
        text += linePrefix + QString::fromLocal8Bit(line.c_str()) + QLatin1Char('\n');
    return text;
}

} // namespace nem
