#include "ReportTextBox.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstddef>

namespace nem {

namespace {

QString fromLatin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

int lineCount(std::string_view text) {
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The line starting at `start`, up to its "\n" or the end; `start` moves past it.
std::string_view nextLine(std::string_view text, std::size_t& start) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    return line;
}

} // namespace

void prepareReportTextBox(QPlainTextEdit& box) {
    // Lines are replaced in place every tick; an undo stack would only grow.
    box.setUndoRedoEnabled(false);
}

void showReportText(QPlainTextEdit& box, std::string_view shown, std::string_view text) {
    QTextDocument* const document = box.document();
    const int lines = lineCount(text);
    if (lines != lineCount(shown) || document->blockCount() != lines) {
        box.setPlainText(fromLatin1(text));
        return;
    }
    // One edit block for all the replaced lines: the document is laid out and the box told of
    // the change once per tick, not once per line, which costs several times as much.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    std::size_t shownStart = 0;
    std::size_t textStart = 0;
    for (int i = 0; i < lines; ++i) {
        const std::string_view before = nextLine(shown, shownStart);
        const std::string_view after = nextLine(text, textStart);
        if (before == after)
            continue;
        const QTextBlock block = document->findBlockByNumber(i);
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(fromLatin1(after));
    }
    cursor.endEditBlock();
}

} // namespace nem
