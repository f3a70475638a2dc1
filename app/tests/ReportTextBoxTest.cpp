// Replacing only the changed lines of a report box: the box ends up with exactly the new text,
// draws as if the text had been set whole, also on the screen where only the changed spans were
// repainted, keeps its scroll position and a selection in the lines that stayed or whose ends lie
// outside the changed spans, and keeps no undo history of the replacements.

#include "ReportTextBox.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <cstdio>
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

// A report whose lines change the ways a live report's do: numbers of the same width, a number
// that grows by a digit now and then, a line that grows and shrinks, a long line that wraps in a
// narrow box, a tab, and lines that never change.
std::string tickReport(int tick) {
    char line[256];
    std::string text = "Pad 0\n";
    std::snprintf(line, sizeof line, "Type: DS4 PacketNum: %d Addr: 00:11:22\n", tick * 37);
    text += line;
    std::snprintf(line, sizeof line, "TS: %+9.3f DT: %6.3f\n", tick * 1.234 - 3.0, tick * 0.5);
    text += line;
    text += std::string(static_cast<std::size_t>((tick * 3) % 7), 'x') + "|\n";
    std::snprintf(line, sizeof line,
                  "A long line that wraps in a narrow box, with %d in the middle of it and more "
                  "words after it to fill the second row\n",
                  tick * tick);
    text += line;
    std::snprintf(line, sizeof line, "LS: X %+.2f \t RS: X %+.2f\n", 0.1 * tick, -0.2 * tick);
    text += line;
    text += "steady\n\n";
    return text;
}

// The font of fixed pitch the drawing tests use, where the machine has it.
QFont fixedPitchFont() {
    QFont font;
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    return font;
}

// A box patched tick by tick and a plain box given its text whole, which draws it the box's own
// way, both in one font; without focus unless asked, so that no blinking text cursor shows in
// either picture.
struct PatchedAndWhole {
    explicit PatchedAndWhole(const QFont& font, bool focusable = false) {
        prepareReportTextBox(patched);
        for (QPlainTextEdit* box : both()) {
            box->setFont(font);
            if (!focusable)
                box->setFocusPolicy(Qt::NoFocus);
        }
    }
    std::array<QPlainTextEdit*, 2> both() { return {&patched, &whole}; }

    QPlainTextEdit patched;
    QPlainTextEdit whole;
};

// What the screen shows of a box's window.
QImage shownOnScreen(const QWidget& box) {
    return QGuiApplication::primaryScreen()->grabWindow(box.winId()).toImage();
}

QString qtext(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A report box the user can select in, of the given size, showing `text` on screen; false when
// the window system did not show it.
bool showSelectableBox(QPlainTextEdit& box, QSize size, const std::string& text) {
    prepareReportTextBox(box);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.resize(size);
    box.setPlainText(qtext(text));
    box.show();
    return QTest::qWaitForWindowExposed(&box);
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
        PatchedAndWhole boxes(font);
        QPlainTextEdit& patched = boxes.patched;
        QPlainTextEdit& whole = boxes.whole;
        for (QPlainTextEdit* box : boxes.both())
            box->resize(400, 300);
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

    // What reaches the screen, where each tick repaints only the changed spans, is what a box
    // that was given the whole text shows, in a font of fixed pitch and in a proportional one.
    void screenShowsTheWholeText_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("fixedPitch");
        QTest::newRow("fixed pitch") << "DejaVu Sans Mono" << true;
        QTest::newRow("proportional") << "DejaVu Sans" << false;
    }
    void screenShowsTheWholeText() {
        QFETCH(QString, family);
        QFETCH(bool, fixedPitch);
        QFont font;
        font.setFamily(family);
        if (QFontInfo(font).fixedPitch() != fixedPitch)
            QSKIP("no such font here");
        PatchedAndWhole boxes(font);
        QPlainTextEdit& patched = boxes.patched;
        QPlainTextEdit& whole = boxes.whole;
        for (QPlainTextEdit* box : boxes.both()) {
            box->resize(300, 200);
        }
        patched.move(0, 0);
        whole.move(400, 0);
        patched.show();
        whole.show();
        QVERIFY(QTest::qWaitForWindowExposed(&patched));
        QVERIFY(QTest::qWaitForWindowExposed(&whole));
        std::string shown;
        for (int tick = 0; tick < 12; ++tick) {
            const std::string text = tickReport(tick);
            showReportText(patched, shown, text);
            shown = text;
            QCoreApplication::processEvents(); // each tick's repaint reaches the screen
        }
        whole.setPlainText(qtext(shown));
        QCoreApplication::processEvents();
        QCOMPARE(patched.toPlainText(), whole.toPlainText());
        const QImage onScreen = shownOnScreen(patched);
        QVERIFY(!onScreen.isNull());
        QCOMPARE(onScreen, shownOnScreen(whole));
    }

    // In a font of fixed pitch, a line whose characters change in place keeps every character's
    // cell, unless a tab comes or goes: that moves the rest of the line, which must be repainted
    // too.
    void screenShowsTheRestOfALineATabMoved_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("tab comes") << "Pad 0\nL: 1.x R: 2\n"
                                   << "Pad 0\nL: 1\tx R: 2\n";
        QTest::newRow("tab goes") << "Pad 0\nL: 1\tx R: 2\n"
                                  << "Pad 0\nL: 1.x R: 3\n";
    }
    void screenShowsTheRestOfALineATabMoved() {
        QFETCH(QString, shown);
        QFETCH(QString, text);
        const QFont font = fixedPitchFont();
        if (!QFontInfo(font).fixedPitch())
            QSKIP("no font of fixed pitch here");
        PatchedAndWhole boxes(font);
        QPlainTextEdit& patched = boxes.patched;
        QPlainTextEdit& whole = boxes.whole;
        for (QPlainTextEdit* box : boxes.both()) {
            box->resize(300, 100);
            box->setPlainText(shown);
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box));
        }
        showReportText(patched, shown.toStdString(), text.toStdString());
        whole.setPlainText(text);
        QCoreApplication::processEvents();
        QCOMPARE(shownOnScreen(patched), shownOnScreen(whole));
    }

    // The box draws its lines from layouts kept across ticks, the glyphs of the present
    // characters at the places the kept layout gives; what it shows is what the box's own
    // painting shows for the same text, in every view of it: wrapped, scrolled either way, with a
    // selection within a line or across lines.
    void drawsWhatTheBoxItselfDraws_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("scrollRight");
        QTest::addColumn<int>("scrollDown");
        QTest::addColumn<int>("selectFrom");
        QTest::addColumn<int>("selectTo");
        QTest::addColumn<int>("widthAtTheEnd");
        QTest::newRow("wide") << QSize(600, 300) << true << 0 << 0 << -1 << -1 << 600;
        QTest::newRow("narrow, wrapped") << QSize(200, 300) << true << 0 << 0 << -1 << -1 << 200;
        QTest::newRow("narrowed after the ticks")
            << QSize(600, 300) << true << 0 << 0 << -1 << -1 << 230;
        QTest::newRow("unwrapped, scrolled right")
            << QSize(200, 150) << false << 57 << 0 << -1 << -1 << 200;
        QTest::newRow("scrolled down") << QSize(300, 80) << true << 0 << 3 << -1 << -1 << 300;
        QTest::newRow("selection within a line")
            << QSize(600, 300) << true << 0 << 0 << 30 << 38 << 600;
        QTest::newRow("selection across lines")
            << QSize(600, 300) << true << 0 << 0 << 8 << 70 << 600;
    }
    void drawsWhatTheBoxItselfDraws() {
        QFETCH(QSize, size);
        QFETCH(bool, wrap);
        QFETCH(int, scrollRight);
        QFETCH(int, scrollDown);
        QFETCH(int, selectFrom);
        QFETCH(int, selectTo);
        QFETCH(int, widthAtTheEnd);
        const QFont font = fixedPitchFont();
        if (!QFontInfo(font).fixedPitch())
            QSKIP("no font of fixed pitch here");
        PatchedAndWhole boxes(font);
        QPlainTextEdit& patched = boxes.patched;
        QPlainTextEdit& whole = boxes.whole;
        for (QPlainTextEdit* box : boxes.both()) {
            box->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
            box->resize(size);
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box));
        }
        // Ticks while the box is shown, each drawn: the lines in view keep their layouts.
        std::string shown;
        for (int tick = 0; tick < 7; ++tick) {
            const std::string text = tickReport(tick) + longReport(tick);
            showReportText(patched, shown, text);
            shown = text;
            if (tick == 1) { // once the first text is laid out
                patched.horizontalScrollBar()->setValue(scrollRight);
                patched.verticalScrollBar()->setValue(scrollDown);
            }
            QCoreApplication::processEvents();
        }
        whole.setPlainText(qtext(shown));
        for (QPlainTextEdit* box : boxes.both())
            box->resize(widthAtTheEnd, size.height());
        QCoreApplication::processEvents();
        // A wrapped line above the view that gained a row moves the patched box's scroll value
        // to keep its top line: both are put at the same place again.
        for (QPlainTextEdit* box : boxes.both()) {
            box->horizontalScrollBar()->setValue(scrollRight);
            box->verticalScrollBar()->setValue(scrollDown);
        }
        if (selectFrom >= 0) {
            for (QPlainTextEdit* box : boxes.both()) {
                QTextCursor selection(box->document());
                selection.setPosition(selectFrom);
                selection.setPosition(selectTo, QTextCursor::KeepAnchor);
                box->setTextCursor(selection);
            }
        }
        QCoreApplication::processEvents();
        QCOMPARE(patched.toPlainText(), whole.toPlainText());
        QCOMPARE(patched.horizontalScrollBar()->value(), whole.horizontalScrollBar()->value());
        QCOMPARE(patched.verticalScrollBar()->value(), whole.verticalScrollBar()->value());
        QCOMPARE(patched.viewport()->grab().toImage(), whole.viewport()->grab().toImage());
    }

    // The line that holds the text cursor is drawn the box's own way, the cursor with it; the
    // others from their kept layouts.
    void drawsTheTextCursorAsTheBoxDoes() {
        const QFont font = fixedPitchFont();
        if (!QFontInfo(font).fixedPitch())
            QSKIP("no font of fixed pitch here");
        QApplication::setCursorFlashTime(0); // the cursor shows all the time, not every other
        PatchedAndWhole boxes(font, true);
        QPlainTextEdit& patched = boxes.patched;
        QPlainTextEdit& whole = boxes.whole;
        std::string shown;
        for (QPlainTextEdit* box : boxes.both()) {
            box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            box->resize(500, 200);
        }
        QImage pictures[2];
        for (int b = 0; b < 2; ++b) {
            QPlainTextEdit& box = b == 0 ? patched : whole;
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            if (b == 0) {
                for (int tick = 0; tick < 5; ++tick) {
                    const std::string text = tickReport(tick);
                    showReportText(patched, shown, text);
                    shown = text;
                    QCoreApplication::processEvents();
                }
            } else {
                whole.setPlainText(qtext(shown));
            }
            QTextCursor cursor(box.document());
            cursor.setPosition(20); // in the second line, which changes every tick
            box.setTextCursor(cursor);
            box.activateWindow();
            box.setFocus();
            QVERIFY(QTest::qWaitForWindowActive(&box));
            QCoreApplication::processEvents();
            pictures[b] = box.viewport()->grab().toImage();
            box.hide();
        }
        QApplication::setCursorFlashTime(1000);
        QCOMPARE(patched.toPlainText(), whole.toPlainText());
        QCOMPARE(pictures[0], pictures[1]);
    }

    // A selection whose end lies in a line's changed span ends where the span begins after the
    // edit, not past the new span: the screen shows no more highlighted than it covers.
    void screenShowsASelectionThatAnEditShortened() {
        const QFont font = fixedPitchFont();
        if (!QFontInfo(font).fixedPitch())
            QSKIP("no font of fixed pitch here");
        const std::string first = "Pad 0\nRS: X -0.28 Y +0.56 B 0.00\nsteady\n";
        const std::string second = "Pad 0\nRS: X -0.31 Y +0.49 B 0.00\nsteady\n";
        PatchedAndWhole boxes(font);
        QPlainTextEdit& patched = boxes.patched;
        QPlainTextEdit& whole = boxes.whole;
        for (QPlainTextEdit* box : boxes.both()) {
            box->setTextInteractionFlags(Qt::TextSelectableByMouse);
            box->resize(400, 120);
            box->setPlainText(qtext(first));
        }
        patched.move(0, 0);
        whole.move(450, 0);
        for (QPlainTextEdit* box : boxes.both()) {
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box));
        }
        // From the start of the first line into the middle of the second line's changes.
        QTextCursor selection(patched.document());
        selection.setPosition(patched.document()->findBlockByNumber(1).position() + 10,
                              QTextCursor::KeepAnchor);
        patched.setTextCursor(selection);
        QCoreApplication::processEvents();
        showReportText(patched, first, second);
        QCoreApplication::processEvents();
        QCOMPARE(patched.textCursor().position(),
                 patched.document()->findBlockByNumber(1).position() + 9); // after "RS: X -0."
        whole.setPlainText(qtext(second));
        QTextCursor same(whole.document());
        same.setPosition(patched.textCursor().anchor());
        same.setPosition(patched.textCursor().position(), QTextCursor::KeepAnchor);
        whole.setTextCursor(same);
        QCoreApplication::processEvents();
        QCOMPARE(shownOnScreen(patched), shownOnScreen(whole));
    }

    void selectionAcrossChangedLinesStays() {
        // From the start of a line whose number changes to the end of the next one, which
        // ends in a changing number: both ends lie outside the changed spans.
        QPlainTextEdit box;
        std::string shown = tickReport(1);
        QVERIFY(showSelectableBox(box, QSize(600, 300), shown));
        QTextCursor selection(box.document()->findBlockByNumber(1));
        selection.setPosition(box.document()->findBlockByNumber(2).position() +
                                  box.document()->findBlockByNumber(2).length() - 1,
                              QTextCursor::KeepAnchor);
        box.setTextCursor(selection);
        for (int tick = 2; tick < 10; ++tick) {
            const std::string text = tickReport(tick);
            showReportText(box, shown, text);
            shown = text;
            QCoreApplication::processEvents();
        }
        const QStringList lines = qtext(shown).split(QLatin1Char('\n'));
        QCOMPARE(box.textCursor().selectedText(), lines[1] + QChar(0x2029) + lines[2]);
    }

    void scrollPositionAndSelectionInSteadyLinesStay() {
        QPlainTextEdit box;
        std::string shown = longReport(0);
        QVERIFY(showSelectableBox(box, QSize(300, 120), shown));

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
