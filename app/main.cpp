// varnel: the NEM test client's window, optionally filled in and started from the command line.

#include "CommandLineOptions.h"
#include "PadMetaTypes.h"
#include "VarnelWindow.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>

#include <cstdio>
#include <optional>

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

// Help, version or a usage error: what the options ask for instead of a window, and the exit
// code; nothing when the window should open.
std::optional<int> answerWithoutWindow(const CommandLineOptions& options) {
    if (!options.error.isEmpty()) {
        printText(stderr, QStringLiteral("varnel: ") + options.error +
                              QStringLiteral("\nTry 'varnel --help' for more information.\n"));
        return usageExitCode;
    }
    if (options.help) {
        printText(stdout, CommandLineOptions::helpText());
        return 0;
    }
    if (options.version) {
        printText(stdout, CommandLineOptions::versionText() + QLatin1Char('\n'));
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    // Read before the application object exists, so that help, version and bad values need no
    // display. Options this parser does not know may be Qt's own, which the application object
    // takes out of the list: those lists are read again once it has.
    const CommandLineOptions early = CommandLineOptions::parse(argumentList(argc, argv));
    if (!early.unknownOptions) {
        if (const auto exitCode = answerWithoutWindow(early))
            return *exitCode;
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

    const CommandLineOptions options = CommandLineOptions::parse(QCoreApplication::arguments());
    if (const auto exitCode = answerWithoutWindow(options))
        return *exitCode;

    VarnelWindow window;
    options.applyTo(window);
    window.show();
    return QApplication::exec();
}
