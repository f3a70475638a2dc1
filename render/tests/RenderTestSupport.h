#pragma once
// Helpers for the render widget tests: closing the critical message box a rendering error shows,
// and running an action inside an event loop to see the exit code the application was given.

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace nem {

// Watches for modal message boxes, remembers their titles and texts and presses their Ok button.
class MessageBoxCloser : public QObject {
public:
    MessageBoxCloser() {
        connect(&poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            titles << box->windowTitle();
            texts << box->text();
            icons.push_back(box->icon());
            buttons.push_back(box->standardButtons());
            box->button(QMessageBox::Ok)->click();
        });
        poll.start(2);
    }

    QStringList titles;
    QStringList texts;
    std::vector<QMessageBox::Icon> icons;
    std::vector<QMessageBox::StandardButtons> buttons;

private:
    QTimer poll;
};

// Runs the action from inside an event loop and returns the loop's exit code: -1 when the
// application was told to exit with -1, 0 when the action finished without that.
inline int exitCodeOf(const std::function<void()>& action) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        action();
        // Only reached when nothing ended the loop meanwhile.
        QTimer::singleShot(0, &loop, [&] { loop.exit(0); });
    });
    const int code = loop.exec();
    // An application exit also marks the thread as quitting, which would end every later event
    // loop at once; running the application loop briefly clears that again.
    if (code != 0) {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    return code;
}

} // namespace nem
