// varnel: the NEM test client's window, optionally filled in and started from the command line,
// and optionally recording its traffic.

#include "OutputTally.h"
#include "PadMetaTypes.h"
#include "PcapRecorder.h"
#include "RecordingText.h"
#include "VarnelCommandLine.h"
#include "VarnelWindow.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace nem;

namespace {

constexpr int usageExitCode = 2;

QStringList argumentList(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void printText(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

void printUsageError(const QString& message) {
    printText(stderr, QStringLiteral("varnel: ") + message +
                          QStringLiteral("\nTry 'varnel --help' for more information.\n"));
}

// Help, version or a usage error: what the options ask for instead of a window, and the exit
// code; nothing when the window should open.
std::optional<int> answerWithoutWindow(const VarnelCommandLine& options) {
    if (!options.error.isEmpty()) {
        printUsageError(options.error);
        return usageExitCode;
    }
    if (options.help) {
        printText(stdout, VarnelCommandLine::helpText());
        return 0;
    }
    if (options.version) {
        printText(stdout, VarnelCommandLine::versionText() + QLatin1Char('\n'));
        return 0;
    }
    return std::nullopt;
}

// Creates the capture --record names, if any, into *recorder, and starts its writer. A file that
// cannot be written is a bad value like any other: false, with the reason on standard error.
bool openRecording(const VarnelCommandLine& options, std::unique_ptr<PcapRecorder>* recorder) {
    if (options.recordPath.isEmpty())
        return true;
    try {
        *recorder =
            std::make_unique<PcapRecorder>(QFile::encodeName(options.recordPath).toStdString());
    } catch (const std::runtime_error& error) {
        printUsageError(QString::fromLocal8Bit(error.what()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Read before the application object exists, so that help, version and bad values need no
    // display. Options this parser does not know may be Qt's own, which the application object
    // takes out of the list: those lists are read again once it has.
    const VarnelCommandLine early = VarnelCommandLine::parse(argumentList(argc, argv));
    // Declared before the window, so that it outlives the client that feeds it.
    std::unique_ptr<PcapRecorder> recorder;
    if (!early.unknownOptions) {
        if (const auto exitCode = answerWithoutWindow(early))
            return *exitCode;
        // The same options will be read again below; the file is created once, here, so that a
        // path that cannot be written needs no display either.
        if (!openRecording(early, &recorder))
            return usageExitCode;
    }

    registerPadMetaTypes();
    VarnelWindow::setApplicationAttributes();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrand"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnel"));
#ifndef Q_OS_WIN
    // On Windows the executable's icon resource is the window icon already.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/varnel.png")));
#endif

    const VarnelCommandLine options = VarnelCommandLine::parse(QCoreApplication::arguments());
    if (const auto exitCode = answerWithoutWindow(options))
        return *exitCode;
    for (const QString& note : options.notes)
        printText(stderr, QStringLiteral("varnel: ") + note + QLatin1Char('\n'));
    if (early.unknownOptions && !openRecording(options, &recorder))
        return usageExitCode;

    int exitCode = 0;
    {
        VarnelWindow window;
        if (recorder)
            window.watchRecording(recorder.get(), options.recordPath);
        options.applyTo(window);
        window.show();
        exitCode = QApplication::exec();
    } // The window's destruction stops its client: nothing feeds the recorder any more.
    if (recorder) {
        recorder->close();
        printText(stderr, recordingText(*recorder, options.recordPath, QStringLiteral("varnel: ")));
        // A session whose recording was lost must not end as if it were on disk.
        if (recorder->writeError() != 0 && exitCode == 0)
            exitCode = kOutputNotWrittenExitCode;
    }
    return exitCode;
}
