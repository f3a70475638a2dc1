// Replacing only the changed lines of a report box: the box ends up with exactly the new text,
// draws as if the text had been set whole, keeps its scroll position and a selection in the
// lines that stayed, and keeps no undo history of the replacements.

#include "ReportTextBox.h"

#include <QApplication>
#include <QFont>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <string>

using namespace nem;

namespace {

// Forty numbered lines, so a box of a few lines' height has room to scroll.
std::string longReport(int tick) {
    std::string text;
    for (int line = 0; line < 40; ++line) {
        text += "line " + std::to_string(line);
        if (line % 3 == 0)
            text += " value " + std::to_string(tick * 7 + line);
        text += '\n';
    }
    return text;
}

QString qtext(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

class ReportTextBoxTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endsUpShowingTheNewText_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("same text") << "a\nb\n"
                                   << "a\nb\n";
        QTest::newRow("one line changed") << "a\nb\nc\n"
                                          << "a\nB\nc\n";
        QTest::newRow("first and last lines changed") << "a\nb\nc"
                                                      << "A\nb\nC";
        QTest::newRow("every line changed") << "a\nb\nc\n"
                                            << "x\ny\nz\n";
        QTest::newRow("line emptied") << "a\nb\nc\n"
                                      << "a\n\nc\n";
        QTest::newRow("empty line filled") << "a\n\nc\n"
                                           << "a\nlonger line\nc\n";
        QTest::newRow("line grows and shrinks") << "short\nmuch longer\n"
                                                << "much longer\nshort\n";
        QTest::newRow("tab kept") << "L: 1 \t R: 2\n"
                                  << "L: 3 \t R: 4\n";
        QTest::newRow("a line more") << "a\nb\n"
                                     << "a\nb\nc\n";
        QTest::newRow("a line fewer") << "a\nb\nc\n"
                                      << "a\nb\n";
        QTest::newRow("from nothing") << ""
                                      << "Pad 0\nType: NON\n";
        QTest::newRow("to nothing") << "Pad 0\n"
                                    << "";
    }
    void endsUpShowingTheNewText() {
        QFETCH(QString, shown);
        QFETCH(QString, text);
        QPlainTextEdit box;
        prepareReportTextBox(box);
        box.setPlainText(shown);
        const std::string before = shown.toStdString();
        const std::string after = text.toStdString();
        showReportText(box, before, after);
        QCOMPARE(box.toPlainText(), text);
        QCOMPARE(box.document()->blockCount(), text.count(QLatin1Char('\n')) + 1);
    }

    void aBoxThatHoldsSomethingElseIsSetWhole() {
        // The box no longer holds the text the caller believes it shows: nothing is patched
        // into the wrong lines.
        QPlainTextEdit box;
        prepareReportTextBox(box);
        box.setPlainText(QStringLiteral("one\ntwo"));
        showReportText(box, "a\nb\nc", "a\nB\nc");
        QCOMPARE(box.toPlainText(), QStringLiteral("a\nB\nc"));
    }

    void drawsAsTheWholeTextSetAtOnce() {
        QFont font;
        font.setFamily(QStringLiteral("Consolas"));
        font.setStyleHint(QFont::Monospace);
        QPlainTextEdit patched;
        QPlainTextEdit whole;
        for (QPlainTextEdit* box : {&patched, &whole}) {
            prepareReportTextBox(*box);
            box->setFont(font);
            box->resize(400, 300);
        }
        std::string shown;
        for (int tick = 0; tick < 5; ++tick) {
            const std::string text = longReport(tick);
            showReportText(patched, shown, text);
            shown = text;
        }
        whole.setPlainText(qtext(shown));
        patched.show();
        whole.show();
        QVERIFY(QTest::qWaitForWindowExposed(&patched));
        QVERIFY(QTest::qWaitForWindowExposed(&whole));
        QCOMPARE(patched.toPlainText(), whole.toPlainText());
        QCOMPARE(patched.viewport()->grab().toImage(), whole.viewport()->grab().toImage());
    }

    void scrollPositionAndSelectionInSteadyLinesStay() {
        QPlainTextEdit box;
        prepareReportTextBox(box);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box.resize(300, 120);
        std::string shown = longReport(0);
        box.setPlainText(qtext(shown));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        QScrollBar* bar = box.verticalScrollBar();
        QVERIFY(bar->maximum() > 20);
        bar->setValue(20);
        // Select line 20 ("line 20"), which never changes.
        QTextCursor selection(box.document()->findBlockByNumber(20));
        selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        box.setTextCursor(selection);

        for (int tick = 1; tick < 10; ++tick) {
            const std::string text = longReport(tick);
            showReportText(box, shown, text);
            shown = text;
            QCoreApplication::processEvents();
        }
        QCOMPARE(box.toPlainText(), qtext(shown));
        QCOMPARE(bar->value(), 20);
        QCOMPARE(box.textCursor().selectedText(), QStringLiteral("line 20"));
    }

    void replacementsKeepNoUndoHistory() {
        QPlainTextEdit box;
        prepareReportTextBox(box);
        std::string shown = longReport(0);
        box.setPlainText(qtext(shown));
        for (int tick = 1; tick < 100; ++tick) {
            const std::string text = longReport(tick);
            showReportText(box, shown, text);
            shown = text;
        }
        QVERIFY(!box.document()->isUndoAvailable());
        QCOMPARE(box.document()->availableUndoSteps(), 0);
    }
};

QTEST_MAIN(ReportTextBoxTest)
#include "ReportTextBoxTest.moc"
