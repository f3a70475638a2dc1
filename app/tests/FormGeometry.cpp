// Prints where named widgets of a freshly shown window sit, in window coordinates, one line
// each: "name x y width height" (first line: "window 0 0 width height"). The end-to-end test
// runs it on the same X server as the program, so its figures match the program's window.
// The previews have no object names; "preview1" .. "preview4" name the one in the row of the
// same number.
//
//   app_form_geometry startButton portSpinBox preview1 ...

#include "PadMetaTypes.h"
#include "VarnelWindow.h"

#include <QApplication>
#include <QLayout>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>

using namespace nem;

int main(int argc, char* argv[]) {
    registerPadMetaTypes();
    VarnelWindow::setApplicationAttributes();
    QApplication app(argc, argv);
    const QStringList names = QCoreApplication::arguments().mid(1);

    VarnelWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QCoreApplication::processEvents();

    std::printf("window 0 0 %d %d\n", window.width(), window.height());
    for (const QString& name : names) {
        const QWidget* widget = window.findChild<QWidget*>(name);
        static const QRegularExpression previewName(QStringLiteral("^preview([1-4])$"));
        if (const QRegularExpressionMatch match = previewName.match(name); match.hasMatch()) {
            const auto* row =
                window.findChild<QLayout*>(QStringLiteral("layout") + match.captured(1));
            QLayoutItem* item = row != nullptr && row->count() > 1 ? row->itemAt(1) : nullptr;
            widget = item != nullptr ? item->widget() : nullptr;
        }
        if (widget == nullptr) {
            std::fprintf(stderr, "no widget named %s\n", qPrintable(name));
            return 1;
        }
        const QPoint at = widget->mapTo(&window, QPoint(0, 0));
        std::printf("%s %d %d %d %d\n", qPrintable(name), at.x(), at.y(), widget->width(),
                    widget->height());
    }
    return 0;
}
