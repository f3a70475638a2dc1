// Prints the text on the X clipboard, asked of whichever program owns it. The end-to-end test
// copies a report out of the running program with the keyboard and reads it back with this.
//
//   app_clipboard_text

#include <QApplication>
#include <QClipboard>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QByteArray text = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    return text.isEmpty() ? 1 : 0;
}
