// Typing behaviour of the address control, driven through real key events on the offscreen
// platform. Each row starts from given field texts and a caret, types a sequence and checks the
// texts and where the caret ended up.

#include "IPCtrl.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>

using namespace nem;

namespace {

// Key sequences: '<' Left, '>' Right, '^' Backspace, '~' Home, '$' End, '#' Delete, '\t' Tab,
// '@' Ctrl+A, '!' Shift pressed and released alone; every other character is typed as itself.
void typeSequence(IPCtrl& ctrl, const QString& keys) {
    for (const QChar c : keys) {
        QWidget* target = ctrl.focusWidget();
        QVERIFY(target != nullptr);
        switch (c.unicode()) {
        case '<':
            QTest::keyClick(target, Qt::Key_Left);
            break;
        case '>':
            QTest::keyClick(target, Qt::Key_Right);
            break;
        case '^':
            QTest::keyClick(target, Qt::Key_Backspace);
            break;
        case '~':
            QTest::keyClick(target, Qt::Key_Home);
            break;
        case '$':
            QTest::keyClick(target, Qt::Key_End);
            break;
        case '#':
            QTest::keyClick(target, Qt::Key_Delete);
            break;
        case '@':
            QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
            break;
        case '!':
            QTest::keyClick(target, Qt::Key_Shift);
            break;
        default:
            QTest::keyClick(target, c.toLatin1());
            break;
        }
        // The automatic advance is queued behind the key press.
        QCoreApplication::processEvents();
    }
}

// Four texts from "a.b.c.d" (empty parts allowed).
QStringList fieldTexts(const QString& dotted) {
    QStringList parts = dotted.split(QLatin1Char('.'));
    // The text "..." already splits into four empty parts, so padding only matters for a text with
    // fewer than three dots. It lets typing() index all four fields without a length check.
    while (parts.size() < 4)
        parts << QString();
    return parts;
}

} // namespace

class IPCtrlTest : public QObject {
    Q_OBJECT

private:
    IPCtrl* ctrl = nullptr;
    // These are children of ctrl, which owns them, so they may be used only between init() and
    // cleanup(). The index is the field number, with 0 for the leftmost.
    QList<QLineEdit*> fields;

    // Gives -1 when the focus is on none of the four fields, which matches no expected field
    // number.
    int focusedField() const { return static_cast<int>(fields.indexOf(ctrl->focusWidget())); }

private Q_SLOTS:
    void init() {
        ctrl = new IPCtrl;
        fields = ctrl->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        // Later code indexes the list with 0 to 3, so a different number of fields has to fail
        // here first.
        QCOMPARE(fields.size(), 4);
        ctrl->show();
        ctrl->activateWindow();
        // The key and focus tests need an active window, as the platform gives keyboard focus only
        // to widgets in one.
        QVERIFY(QTest::qWaitForWindowActive(ctrl));
    }

    void cleanup() {
        // The control has no parent, so it is deleted by hand; its fields go with it.
        delete ctrl;
        ctrl = nullptr;
    }

    void setAddressFillsFieldsMostSignificantFirst_data() {
        QTest::addColumn<std::uint32_t>("address");
        QTest::addColumn<QString>("text");
        // The bytes 7F, 00, 00 and 01 read 127, 0, 0 and 1 from the top byte down. The two equal
        // middle bytes would hide a swap of those fields.
        QTest::newRow("loopback") << std::uint32_t{0x7F000001} << "127.0.0.1";
        QTest::newRow("all zero") << std::uint32_t{0} << "0.0.0.0";
        QTest::newRow("all ones") << std::uint32_t{0xFFFFFFFF} << "255.255.255.255";
        // C0, A8, 0A and 01 give 192, 168, 10 and 1. All four differ, so any swap of fields
        // changes the text.
        QTest::newRow("distinct bytes") << std::uint32_t{0xC0A80A01} << "192.168.10.1";
        QTest::newRow("no leading zeros") << std::uint32_t{0x0A000009} << "10.0.0.9";
    }

    void setAddressFillsFieldsMostSignificantFirst() {
        QFETCH(std::uint32_t, address);
        QFETCH(QString, text);
        ctrl->setAddress(address);
        QCOMPARE(ctrl->text(), text);
        // The joined text alone would not show which line edit holds which part, so both ends are
        // checked. This also confirms the left to right order of the list that other tests rely
        // on.
        QCOMPARE(fields[0]->text(), text.section(QLatin1Char('.'), 0, 0));
        QCOMPARE(fields[3]->text(), text.section(QLatin1Char('.'), 3, 3));
    }

    void textKeepsEmptyPartsAndAllDots() {
        ctrl->setAddress(0x7F000001);
        fields[1]->clear();
        QCOMPARE(ctrl->text(), QStringLiteral("127..0.1"));
        // With every field empty the three dots remain, so a caller can't test for an empty
        // address by an empty string.
        for (QLineEdit* field : fields)
            field->clear();
        QCOMPARE(ctrl->text(), QStringLiteral("..."));
    }

    void typing_data() {
        QTest::addColumn<QString>("initial");      // field texts as "a.b.c.d"
        QTest::addColumn<int>("startField");       // field that has the focus
        QTest::addColumn<int>("startCursor");      // caret in it; -1 selects its whole text
        QTest::addColumn<QString>("keys");         // see typeSequence
        QTest::addColumn<QString>("text");         // expected text()
        QTest::addColumn<int>("endField");         // expected focused field
        QTest::addColumn<int>("endCursor");        // expected caret there
        QTest::addColumn<QString>("endSelection"); // expected selected text there

        // The reference sequences.
        QTest::newRow("digits alone fill the fields in turn") << "..." << 0 << 0 << "19216801"
                                                              << "192.168.0.1" << 3 << 1 << "";
        QTest::newRow("full stops move on") << "..." << 0 << 0 << "1.2.3.4"
                                            << "1.2.3.4" << 3 << 1 << "";
        QTest::newRow("commas move on") << "..." << 0 << 0 << "1,2,3,4"
                                        << "1.2.3.4" << 3 << 1 << "";
        QTest::newRow("full stop after two digits keeps them") << "..." << 0 << 0 << "25."
                                                               << "25..." << 1 << 0 << "";
        QTest::newRow("a digit above 255 is refused") << "..." << 0 << 0 << "256"
                                                      << "25..." << 0 << 2 << "";
        QTest::newRow("typing over selected fields replaces them")
            << "10.20.30.40" << 0 << -1 << "192168"
            << "192.168.30.40" << 2 << 2 << "30";

        // Zero.
        QTest::newRow("zero completes an empty field and selects the next")
            << "..7." << 1 << 0 << "0"
            << ".0.7." << 2 << 1 << "7";
        QTest::newRow("zero in the last field stays there") << "..." << 3 << 0 << "0"
                                                            << "...0" << 3 << 1 << "";
        QTest::newRow("second zero is refused but moves on") << "0.5.." << 0 << 1 << "0"
                                                             << "0.5.." << 1 << 1 << "5";
        QTest::newRow("zero after a digit is kept") << "..." << 0 << 0 << "10"
                                                    << "10..." << 0 << 2 << "";
        QTest::newRow("leading zero before a digit is refused") << "1..." << 0 << 1 << "~0"
                                                                << "1..." << 0 << 0 << "";
        QTest::newRow("zero then one goes to two fields") << "..." << 0 << 0 << "01"
                                                          << "0.1.." << 1 << 1 << "";

        // Automatic advance.
        QTest::newRow("third digit at the end of the last field keeps the focus")
            << "1.2.3.12" << 3 << 2 << "3"
            << "1.2.3.123" << 3 << 3 << "";
        QTest::newRow("third digit with the caret inside does not advance")
            << "12..." << 0 << 2 << "<5"
            << "152..." << 0 << 2 << "";
        // A key that leaves the text as it was completes nothing.
        QTest::newRow("End in a full field only moves the caret") << "123..." << 0 << 3 << "<$"
                                                                  << "123..." << 0 << 3 << "";
        QTest::newRow("Ctrl+A in a full field only selects it") << "123..." << 0 << 3 << "@"
                                                                << "123..." << 0 << 3 << "123";
        QTest::newRow("Shift in a full field stays") << "123..." << 0 << 3 << "!"
                                                     << "123..." << 0 << 3 << "";
        QTest::newRow("a refused digit in a full field stays") << "127..." << 0 << 3 << "1"
                                                               << "127..." << 0 << 3 << "";
        QTest::newRow("the dot after an automatic advance stays in the next field")
            << "..." << 0 << 0 << "127."
            << "127..." << 1 << 0 << "";
        QTest::newRow("a second dot then moves on") << "..." << 0 << 0 << "127.."
                                                    << "127..." << 2 << 0 << "";
        QTest::newRow("Shift between the advance and the dot still counts as right after")
            << "..." << 0 << 0 << "127!."
            << "127..." << 1 << 0 << "";
        QTest::newRow("a dot after another key moves on again") << "..." << 0 << 0 << "127<>."
                                                                << "127..." << 2 << 0 << "";

        // Navigation.
        QTest::newRow("Left at the start goes to the end of the previous field")
            << "1.23.45.6" << 2 << 0 << "<"
            << "1.23.45.6" << 1 << 2 << "";
        QTest::newRow("Left inside a field only moves the caret") << "1.23.45.6" << 2 << 2 << "<"
                                                                  << "1.23.45.6" << 2 << 1 << "";
        QTest::newRow("Left at the start of the first field stays") << "1.23.45.6" << 0 << 0 << "<"
                                                                    << "1.23.45.6" << 0 << 0 << "";
        QTest::newRow("Right at the end selects the next field") << "1.23.45.6" << 1 << 2 << ">"
                                                                 << "1.23.45.6" << 2 << 2 << "45";
        QTest::newRow("Right in an empty field moves on") << "1..45.6" << 1 << 0 << ">"
                                                          << "1..45.6" << 2 << 2 << "45";
        QTest::newRow("Right inside a field only moves the caret") << "1.23.45.6" << 1 << 0 << ">"
                                                                   << "1.23.45.6" << 1 << 1 << "";
        QTest::newRow("Right at the end of the last field stays") << "1.23.45.6" << 3 << 1 << ">"
                                                                  << "1.23.45.6" << 3 << 1 << "";
        QTest::newRow("Backspace in an empty field moves back without deleting")
            << "1.23..6" << 2 << 0 << "^"
            << "1.23..6" << 1 << 2 << "";
        QTest::newRow("second Backspace then deletes in the previous field")
            << "1.23..6" << 2 << 0 << "^^"
            << "1.2..6" << 1 << 1 << "";
        QTest::newRow("Backspace at the start deletes nothing") << "1.23.45.6" << 2 << 0 << "^"
                                                                << "1.23.45.6" << 1 << 2 << "";
        QTest::newRow("Backspace at the start of the first field stays")
            << "1.23.45.6" << 0 << 0 << "^"
            << "1.23.45.6" << 0 << 0 << "";
        QTest::newRow("Delete edits in place") << "123..." << 0 << 0 << "#"
                                               << "23..." << 0 << 0 << "";

        // Refused input.
        QTest::newRow("letters are refused") << "..." << 0 << 0 << "a1b"
                                             << "1..." << 0 << 1 << "";
        QTest::newRow("values above 255 are refused") << "..." << 0 << 0 << "300"
                                                      << "30..." << 0 << 2 << "";
        QTest::newRow("a minus sign is refused") << "..." << 0 << 0 << "-5"
                                                 << "5..." << 0 << 1 << "";
        QTest::newRow("a dot in the last field is refused") << "1.2.3.4" << 3 << 1 << "."
                                                            << "1.2.3.4" << 3 << 1 << "";
    }

    void typing() {
        QFETCH(QString, initial);
        QFETCH(int, startField);
        QFETCH(int, startCursor);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, endField);
        QFETCH(int, endCursor);
        QFETCH(QString, endSelection);

        const QStringList texts = fieldTexts(initial);
        for (int i = 0; i < 4; ++i)
            fields[i]->setText(texts[i]);
        // The caret or selection is set after the focus, so that nothing done on gaining focus can
        // undo the row's starting state.
        QLineEdit* start = fields[startField];
        start->setFocus(Qt::OtherFocusReason);
        if (startCursor < 0)
            start->selectAll();
        else
            start->setCursorPosition(startCursor);

        typeSequence(*ctrl, keys);

        QCOMPARE(ctrl->text(), text);
        // Checked before the caret and selection, which are read from the expected field and mean
        // little if the focus is elsewhere.
        QCOMPARE(focusedField(), endField);
        QCOMPARE(fields[endField]->cursorPosition(), endCursor);
        QCOMPARE(fields[endField]->selectedText(), endSelection);
    }

    // Whole addresses typed key by key from an empty control, as a user types them: the
    // address that results, whatever mix of separators and automatic advances got there.
    void typedAddresses_data() {
        QTest::addColumn<QString>("initial"); // field texts as "a.b.c.d"; field 0 has the caret
        QTest::addColumn<int>("startCursor"); // caret in field 0; -1 selects its whole text
        QTest::addColumn<QString>("keys");    // see typeSequence
        QTest::addColumn<QString>("address"); // expected text()

        QTest::newRow("127.0.0.1 with dots") << "..." << 0 << "127.0.0.1"
                                             << "127.0.0.1";
        QTest::newRow("192.168.1.10 with dots") << "..." << 0 << "192.168.1.10"
                                                << "192.168.1.10";
        QTest::newRow("10.0.0.255 with dots") << "..." << 0 << "10.0.0.255"
                                              << "10.0.0.255";
        QTest::newRow("1.2.3.4 with dots") << "..." << 0 << "1.2.3.4"
                                           << "1.2.3.4";
        QTest::newRow("255.255.255.255 with dots after every advance")
            << "..." << 0 << "255.255.255.255"
            << "255.255.255.255";
        QTest::newRow("0.0.0.0 with dots after every zero") << "..." << 0 << "0.0.0.0"
                                                            << "0.0.0.0";
        QTest::newRow("commas as separators") << "..." << 0 << "192,168,1,10"
                                              << "192.168.1.10";
        QTest::newRow("no separators after full fields") << "..." << 0 << "192168.1.10"
                                                         << "192.168.1.10";
        QTest::newRow("over the default address, the whole field selected")
            << "127.0.0.1" << -1 << "127.0.0.1"
            << "127.0.0.1";
        QTest::newRow("over the default address, caret at the end of its first field")
            << "127.0.0.1" << 3 << "127.0.0.1"
            << "127.0.0.1";
        QTest::newRow("Ctrl+A, End and Shift in a full field change nothing")
            << "192..." << 3 << "@$!.168.1.10"
            << "192.168.1.10";
        QTest::newRow("Backspace across fields, then typed again")
            << "..." << 0 << "10.0.0.255^^^^^^^1.2.3"
            << "10.1.2.3";
        QTest::newRow("Backspace into a full field, a digit replaced, then a dot")
            << "..." << 0 << "127.^^9.1.2.3"
            << "129.1.2.3";
    }

    void typedAddresses() {
        QFETCH(QString, initial);
        QFETCH(int, startCursor);
        QFETCH(QString, keys);
        QFETCH(QString, address);

        const QStringList texts = fieldTexts(initial);
        for (int i = 0; i < 4; ++i)
            fields[i]->setText(texts[i]);
        fields[0]->setFocus(Qt::OtherFocusReason);
        if (startCursor < 0)
            fields[0]->selectAll();
        else
            fields[0]->setCursorPosition(startCursor);

        typeSequence(*ctrl, keys);

        QCOMPARE(ctrl->text(), address);
    }

    void aDotAfterAClickInTheNextFieldMovesOn() {
        fields[0]->setFocus(Qt::OtherFocusReason);
        typeSequence(*ctrl, QStringLiteral("127"));
        QCOMPARE(focusedField(), 1);
        QTest::mouseClick(fields[1], Qt::LeftButton);
        typeSequence(*ctrl, QStringLiteral("."));
        QCOMPARE(focusedField(), 2);
    }

    // The expected result goes by the key, not by whether the text changes. Home and Up leave the
    // text alone but are announced, while Backspace behind a digit is not.
    void onlyEditingKeysAnnounceTextChanges_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("announced");
        QTest::newRow("Left") << int{Qt::Key_Left} << false;
        QTest::newRow("Right") << int{Qt::Key_Right} << false;
        QTest::newRow("Backspace") << int{Qt::Key_Backspace} << false;
        QTest::newRow("comma") << int{Qt::Key_Comma} << false;
        QTest::newRow("full stop") << int{Qt::Key_Period} << false;
        QTest::newRow("zero") << int{Qt::Key_0} << true;
        QTest::newRow("digit") << int{Qt::Key_7} << true;
        QTest::newRow("letter") << int{Qt::Key_A} << true;
        QTest::newRow("Delete") << int{Qt::Key_Delete} << true;
        QTest::newRow("Home") << int{Qt::Key_Home} << true;
        QTest::newRow("Up") << int{Qt::Key_Up} << true;
    }

    void onlyEditingKeysAnnounceTextChanges() {
        QFETCH(int, key);
        QFETCH(bool, announced);
        fields[1]->setText(QStringLiteral("1"));
        fields[1]->setFocus(Qt::OtherFocusReason);
        fields[1]->setCursorPosition(1);
        // The spy starts after the field is set up, so only the key press can be counted.
        QSignalSpy spy(ctrl, &IPCtrl::signalTextChanged);
        QTest::keyClick(fields[1], static_cast<Qt::Key>(key));
        QCOMPARE(spy.size(), announced ? 1 : 0);
        if (announced)
            QCOMPARE(spy.at(0).at(0).value<QLineEdit*>(), fields[1]);
        // Lets a queued advance run while the control still exists, before cleanup() deletes it.
        QCoreApplication::processEvents();
    }

    void advanceIgnoresLineEditsOfOtherControls() {
        IPCtrl other;
        QLineEdit* foreign = other.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly).at(0);
        // Three digits with the caret behind them would move the focus on in a field of ctrl
        // itself, so a focus that stays at 0 shows that the sender was checked.
        foreign->setText(QStringLiteral("123"));
        fields[0]->setFocus(Qt::OtherFocusReason);
        ctrl->slotTextChanged(foreign);
        QCOMPARE(focusedField(), 0);
    }

    void disablingTheControlDisablesItsFields() {
        ctrl->setEnabled(false);
        for (QLineEdit* field : fields)
            QVERIFY(!field->isEnabled());
        // Enabling is tested as well, since a field disabled on its own account would stay
        // disabled when its parent is enabled again.
        ctrl->setEnabled(true);
        for (QLineEdit* field : fields)
            QVERIFY(field->isEnabled());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(IPCtrlTest)
#include "IPCtrlTest.moc"
