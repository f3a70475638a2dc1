#include "PadMetaTypes.h"
#include "VarnelWindow.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    registerPadMetaTypes();
    VarnelWindow::setApplicationAttributes();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrand"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnel"));
#ifndef Q_OS_WIN
    // On Windows the executable's icon resource is the window icon already.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/varnel.png")));
#endif

    VarnelWindow window;
    window.show();
    return QApplication::exec();
}
