// The main window on the offscreen platform: start-up state, Start and Stop with their error
// boxes, the port-information and MAC lists, and what the check boxes make the client send,
// observed on the wire by a loopback NEM server.

#include "VarnelWindow.h"
#include "IPCtrl.h"
#include "LoopbackPeer.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>

using namespace nem;

// Lets a Mac travel in a QVariant, which the test data column and QFETCH of that type need. The
// macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace, and before the first use.
Q_DECLARE_METATYPE(Mac)

namespace {

// The addresses differ from one another, so a mix-up shows, and they contain bytes below 0x10,
// which must be printed with a leading zero: 0x0A as "0A".
constexpr Mac macA{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
constexpr Mac macB{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
constexpr Mac macC{0xC0, 0xFF, 0xEE, 0x00, 0x00, 0x01};
constexpr Mac zeroMac{};

std::vector<ParsedRequest> requestsOf(const LoopbackPeer& server, MessageType type) {
    std::vector<ParsedRequest> found;
    for (const ParsedRequest& request : server.requests()) {
        if (request.type == type)
            found.push_back(request);
    }
    return found;
}

// The slot list of each port-information request, one vector per request.
std::vector<std::vector<int>> portInfoSlotLists(const LoopbackPeer& server) {
    std::vector<std::vector<int>> lists;
    for (const ParsedRequest& request : requestsOf(server, MessageType::PortInfo)) {
        std::vector<int> listed;
        for (std::uint32_t i = 0; i < request.portCount; ++i)
            listed.push_back(request.slotList[i]);
        lists.push_back(listed);
    }
    return lists;
}

bool sawPortInfoRequest(const LoopbackPeer& server, const std::vector<int>& listed) {
    const auto lists = portInfoSlotLists(server);
    return std::find(lists.begin(), lists.end(), listed) != lists.end();
}

bool sawPadDataRequest(const LoopbackPeer& server, RequestMode mode, int slot = -1,
                       const Mac* mac = nullptr) {
    for (const ParsedRequest& request : requestsOf(server, MessageType::PadData)) {
        if (request.mode != mode)
            continue;
        if (mode == RequestMode::BySlot && request.slotIndex != slot)
            continue;
        if (mode == RequestMode::ByMac && request.mac != *mac)
            continue;
        return true;
    }
    return false;
}

std::set<int> requestedDataSlots(const LoopbackPeer& server) {
    std::set<int> listed;
    for (const ParsedRequest& request : requestsOf(server, MessageType::PadData)) {
        if (request.mode == RequestMode::BySlot)
            listed.insert(request.slotIndex);
    }
    return listed;
}

} // namespace

class VarnelWindowTest : public WindowFixture {
    Q_OBJECT

private:
    std::unique_ptr<LoopbackPeer> server;

    // Points the port at the loopback server and clicks Start.
    void startAgainstServer() {
        startAgainst(server->port());
        QVERIFY(showsStarted(*form));
    }

    // Calls the window's slot directly instead of emitting the signal, so the list can be checked
    // on the next line without running the event loop.
    void deliverInfo(const PadPortInfo& info) { window->onPadInfoArrived(info); }

private Q_SLOTS:
    void init() {
        server = std::make_unique<LoopbackPeer>();
        QVERIFY(openWindow(Showing::Exposed));
    }

    void cleanup() {
        closeWindow();
        server.reset();
    }

    // --- start-up ---------------------------------------------------------------------------

    void startsStoppedWithDefaultFields() {
        QCOMPARE(window->windowTitle(), QStringLiteral("NEM Controller Test"));
        QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window->size(), QSize(871, 843));
        QCOMPARE(form->ipAddressEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(form->portSpinBox->value(), 26760);
        QCOMPARE(form->portSpinBox->minimum(), 1);
        QCOMPARE(form->portSpinBox->maximum(), 65535);
        QVERIFY(showsStopped(*form));
        for (std::size_t i = 0; i < 4; ++i) {
            QVERIFY(form->infoPorts[i]->isChecked());
            QVERIFY(!form->dataPorts[i]->isChecked());
            QCOMPARE(form->infoPorts[i]->text(), QString::number(i + 1));
            QCOMPARE(form->dataPorts[i]->text(), QString::number(i + 1));
        }
        QCOMPARE(form->startButton->text(), QStringLiteral("Start"));
        QCOMPARE(form->stopButton->text(), QStringLiteral("Stop"));
        QVERIFY(window->findChild<QMenuBar*>() == nullptr);
        // The one bar: the status line, below the form.
        QVERIFY(window->findChild<QStatusBar*>() == window->statusBar());
        QVERIFY(window->statusBar()->findChild<QLabel*>(QStringLiteral("linkStatusLine")) !=
                nullptr);
        QVERIFY(window->findChild<QToolBar*>() == nullptr);
    }

    void infoListHoldsFourHiddenLinesAndMacListIsEmpty() {
        // The four lines exist from the beginning, and the line number is the slot number. Port
        // information later fills and shows a line in place, so the count stays at 4.
        QCOMPARE(form->padInfoListWidget->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(form->padInfoListWidget->item(i)->text(), QStringLiteral("NEM%1").arg(i + 1));
            QVERIFY(form->padInfoListWidget->item(i)->isHidden());
        }
        QCOMPARE(form->padMacsWidget->count(), 0);
    }

    // Each row names an object, the class it must inherit, the object that holds it and, for group
    // boxes, the title. An empty title skips the group box checks.
    void formHasItsNamedPartsInPlace_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName"); // the widget or layout it is placed in
        QTest::addColumn<QString>("title");      // group box title, when there is one
        const char* rows[][4] = {
            {"centralwidget", "QWidget", "MainWindow", ""},
            {"verticalLayout_4", "QVBoxLayout", "centralwidget", ""},
            {"horizontalLayout_2", "QHBoxLayout", "verticalLayout_4", ""},
            {"btnsGroupBox", "QGroupBox", "horizontalLayout_2", "Client controls"},
            {"verticalLayout_2", "QVBoxLayout", "btnsGroupBox", ""},
            {"ipAddressEdit", "nem::IPCtrl", "verticalLayout_2", ""},
            {"portSpinBox", "QSpinBox", "verticalLayout_2", ""},
            {"startButton", "QPushButton", "verticalLayout_2", ""},
            {"stopButton", "QPushButton", "verticalLayout_2", ""},
            {"frame", "QFrame", "horizontalLayout_2", ""},
            {"verticalLayout", "QVBoxLayout", "frame", ""},
            {"padInfosGroup", "QGroupBox", "verticalLayout", "Refresh infos"},
            {"horizontalLayout", "QHBoxLayout", "padInfosGroup", ""},
            {"infoPort1", "QCheckBox", "horizontalLayout", ""},
            {"infoPort4", "QCheckBox", "horizontalLayout", ""},
            {"padInfoListWidget", "QListWidget", "verticalLayout", ""},
            {"frame_2", "QFrame", "horizontalLayout_2", ""},
            {"verticalLayout_3", "QVBoxLayout", "frame_2", ""},
            {"padDataGroup", "QGroupBox", "verticalLayout_3", "Request data"},
            {"horizontalLayout_3", "QHBoxLayout", "padDataGroup", ""},
            {"dataPort1", "QCheckBox", "horizontalLayout_3", ""},
            {"dataPort4", "QCheckBox", "horizontalLayout_3", ""},
            {"padMacsWidget", "QListWidget", "verticalLayout_3", ""},
            {"drawingSpace", "nem::DrawingWidget", "horizontalLayout_2", ""},
            {"layout1", "QHBoxLayout", "verticalLayout_4", ""},
            {"textEdit1", "QPlainTextEdit", "layout1", ""},
            {"layout4", "QHBoxLayout", "verticalLayout_4", ""},
            {"textEdit4", "QPlainTextEdit", "layout4", ""},
        };
        // The object name doubles as the row's tag, so a failure names the part. QtTest turns the
        // plain C strings into QStrings, which matches the column types.
        for (const auto& row : rows)
            QTest::newRow(row[0]) << row[0] << row[1] << row[2] << row[3];
    }

    void formHasItsNamedPartsInPlace() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        QFETCH(QString, title);
        // findChild searches all levels and also finds layouts, since these are QObjects in the
        // same tree.
        QObject* object = window->findChild<QObject*>(name);
        QVERIFY2(object != nullptr, qPrintable(name));
        // inherits() accepts subclasses and compares full names, hence the namespace in
        // "nem::IPCtrl".
        QVERIFY2(object->inherits(className.toLatin1().constData()), qPrintable(className));

        // Placement: a layout item of its parent layout, or the layout installed on its widget.
        QObject* parent = parentName == QLatin1String("MainWindow")
                              ? static_cast<QObject*>(window.get())
                              : window->findChild<QObject*>(parentName);
        // The main window needed its own case above: findChild looks at descendants and would not
        // find the window itself.
        QVERIFY(parent != nullptr);
        if (auto* parentLayout = qobject_cast<QLayout*>(parent)) {
            // A widget put into a layout gets the layout's widget as its QObject parent, not the
            // layout. The parent pointer therefore cannot prove the placement, and the items of
            // the layout have to be searched.
            const bool isWidget = object->isWidgetType();
            bool placed = false;
            for (int i = 0; i < parentLayout->count(); ++i) {
                QLayoutItem* item = parentLayout->itemAt(i);
                // An item holds either a widget or a nested layout, and the other accessor returns
                // null, so the kind of the object decides which one to compare.
                placed = placed || (isWidget ? item->widget() == object : item->layout() == object);
            }
            QVERIFY2(placed, qPrintable(name + " in " + parentName));
        } else if (auto* layout = qobject_cast<QLayout*>(object)) {
            QCOMPARE(layout->parentWidget(), qobject_cast<QWidget*>(parent));
            // parentWidget() gives the same widget for a layout nested deeper down. Comparing with
            // the widget's own layout shows that this one is the layout installed on it.
            QCOMPARE(static_cast<QObject*>(layout->parentWidget()->layout()), object);
        } else {
            // Reached by the central widget, which sits in the main window without being an item
            // of a layout.
            QCOMPARE(object->parent(), parent);
        }
        if (!title.isEmpty()) {
            // Rows with a title name QGroupBox as their class, and that was checked above, so the
            // cast gives a valid pointer.
            auto* group = qobject_cast<QGroupBox*>(object);
            QCOMPARE(group->title(), title);
            // A flat frame is allowed for btnsGroupBox but not demanded; the other group boxes
            // must not be flat.
            QVERIFY(!group->isFlat() || name == QLatin1String("btnsGroupBox"));
            QVERIFY(!group->isCheckable());
        }
    }

    void rowsComeInFormOrderWithRoomBesideTheTexts() {
        auto* rows = window->findChild<QVBoxLayout*>(QStringLiteral("verticalLayout_4"));
        // The top row plus one row for each of the four report texts. Row i of the layout holds
        // text i - 1, as the top row takes place 0.
        QCOMPARE(rows->count(), 5);
        QCOMPARE(rows->itemAt(0)->layout()->objectName(), QStringLiteral("horizontalLayout_2"));
        for (int i = 1; i <= 4; ++i) {
            QLayout* row = rows->itemAt(i)->layout();
            QCOMPARE(row->objectName(), QStringLiteral("layout%1").arg(i));
            QCOMPARE(row->itemAt(0)->widget(), form->textEdits[static_cast<std::size_t>(i - 1)]);
        }
        auto* top = window->findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout_2"));
        const char* order[] = {"btnsGroupBox", "frame", "frame_2", "drawingSpace"};
        // Stretch 0 for the button box leaves the extra width to the other three, which share it
        // in equal parts as far as their maximum sizes allow.
        const int stretch[] = {0, 1, 1, 1};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(top->itemAt(i)->widget()->objectName(), QString::fromLatin1(order[i]));
            QCOMPARE(top->stretch(i), stretch[i]);
        }
    }

    void sizesAndPoliciesFollowTheForm() {
        const QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
        for (const char* name : {"frame", "frame_2"}) {
            auto* frame = window->findChild<QFrame*>(QString::fromLatin1(name));
            // 16777215 is Qt's default maximum for a widget's size, so the width is limited to 220
            // and the height is free.
            QCOMPARE(frame->maximumSize(), QSize(220, 16777215));
            QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
            QCOMPARE(frame->frameShadow(), QFrame::Raised);
            QCOMPARE(frame->sizePolicy(), expanding);
            QCOMPARE(frame->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        }
        for (QListWidget* list : {form->padInfoListWidget, form->padMacsWidget}) {
            // The lists' minimum width of 200 has to fit into the frames around them, which grow
            // to 220 at most.
            QCOMPARE(list->minimumSize(), QSize(200, 0));
            QCOMPARE(list->maximumSize(), QSize(16777215, 100));
            QCOMPARE(list->sizePolicy(), expanding);
        }
        QCOMPARE(window->findChild<QWidget*>(QStringLiteral("drawingSpace"))->sizePolicy(),
                 expanding);
        for (QPlainTextEdit* edit : form->textEdits) {
            QCOMPARE(edit->minimumSize(), QSize(580, 0));
            QCOMPARE(edit->maximumSize(), QSize(16777215, 16777215));
        }
    }

    void reportsUseAFixedPitchFontAndCannotBeEdited() {
        for (QPlainTextEdit* edit : form->textEdits) {
            // font().family() returns the name that was asked for, even on a machine without that
            // font. The face really in use is found through QFontMetrics and QFontInfo below.
            QCOMPARE(edit->font().family(), QStringLiteral("Consolas"));
            // Machines whose font configuration does not know Consolas fall back on the hint.
            QCOMPARE(edit->font().styleHint(), QFont::Monospace);
            // Where Consolas is missing, the face actually used must still line up columns.
            const QFontMetrics metrics(edit->font());
            QVERIFY2(metrics.horizontalAdvance(QLatin1Char('i')) ==
                         metrics.horizontalAdvance(QLatin1Char('W')),
                     qPrintable(QFontInfo(edit->font()).family()));
            // Compared for equality, so an editable flag beside the two selection flags would fail
            // as well. The typed keys further down check the same rule by behaviour.
            QCOMPARE(edit->textInteractionFlags(),
                     Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
        QPlainTextEdit* edit = form->textEdits[0];
        const QString before = edit->toPlainText();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("typed"));
        QCOMPARE(edit->toPlainText(), before);
    }

    void reportsShowEachSlotsHeaderBeforeAnyData() {
        // The texts are filled in once the event loop runs, so the test waits for the last of them
        // before it compares all four.
        QTRY_VERIFY(!form->textEdits[3]->toPlainText().isEmpty());
        for (int i = 0; i < 4; ++i) {
            // The header counts slots from 0, unlike the boxes and list lines: the first text
            // starts with "Pad 0", while the first line is "NEM1". What follows the header is not
            // compared here.
            QVERIFY2(form->textEdits[static_cast<std::size_t>(i)]->toPlainText().startsWith(
                         QStringLiteral("Pad %1\nType: NON State: DISCONNECTED PacketNum: 0 Addr: "
                                        "00:00:00:00:00:00 NONE Battery: NONE\n")
                             .arg(i)),
                     qPrintable(form->textEdits[static_cast<std::size_t>(i)]->toPlainText()));
        }
    }

    // --- Start and Stop ---------------------------------------------------------------------

    void startThenStopSwitchesControlsAndTheClient() {
        startAgainstServer();
        // The client really runs against the parsed address and port: its first request lands.
        QTRY_VERIFY(sawPortInfoRequest(*server, {0, 1, 2, 3}));

        QTest::mouseClick(form->stopButton, Qt::LeftButton);
        QVERIFY(showsStopped(*form));
        server->clear();

        // Started again, the same client sends again.
        QTest::mouseClick(form->startButton, Qt::LeftButton);
        QVERIFY(showsStarted(*form));
        QTRY_VERIFY(sawPortInfoRequest(*server, {0, 1, 2, 3}));
    }

    void startWithDefaultAddressAndPort() {
        // Listen on the default port when it is free, to see the client go there.
        std::unique_ptr<LoopbackPeer> defaultServer;
        try {
            defaultServer = std::make_unique<LoopbackPeer>(std::uint16_t{26760});
        } catch (const std::exception&) {
            qInfo("port 26760 is taken; checking the controls only");
        }
        QCOMPARE(form->portSpinBox->text(), QStringLiteral("26760"));
        QTest::mouseClick(form->startButton, Qt::LeftButton);
        QVERIFY(showsStarted(*form));
        if (defaultServer)
            QTRY_VERIFY(sawPortInfoRequest(*defaultServer, {0, 1, 2, 3}));
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
        QVERIFY(showsStopped(*form));
    }

    void startRefusesAnInvalidAddress_data() {
        QTest::addColumn<QString>("fields"); // the four field texts as "a.b.c.d"
        QTest::addColumn<bool>("clearPort");
        QTest::newRow("second field empty") << "127..0.1" << false;
        QTest::newRow("all fields empty") << "..." << false;
        QTest::newRow("last field empty") << "10.0.0." << false;
        QTest::newRow("address reported before a bad port") << "127..0.1" << true;
    }

    void startRefusesAnInvalidAddress() {
        QFETCH(QString, fields);
        QFETCH(bool, clearPort);
        // split keeps empty parts, so each row gives exactly four: "..." becomes four empty
        // strings and "10.0.0." ends with an empty one. The loop below can therefore index 0 to 3.
        const QStringList parts = fields.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i)
            form->addressFields[i]->setText(parts[i]);
        if (clearPort)
            form->portText->clear();
        form->portSpinBox->setValue(server->port());

        SeenMessageBox box;
        // Has to be set up before the click. The box opens and is closed again while the click is
        // being handled, which is why box.seen can be checked right after it.
        closeNextMessageBox(&box);
        QTest::mouseClick(form->startButton, Qt::LeftButton);

        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Couldn't start UDP client"));
        // The message repeats the fields as they stand, empty ones included: "127..0.1" for a
        // missing second field.
        QCOMPARE(box.text, QStringLiteral("Failed to parse ip address '%1'").arg(fields));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.defaultButton, QMessageBox::Ok);
        QCOMPARE(box.parent, static_cast<QWidget*>(window.get()));
        QVERIFY(box.modal);
        QVERIFY(showsStopped(*form));
        // A refused Start leaves the typed address alone, so the user can correct it.
        QCOMPARE(form->ipAddressEdit->text(), fields);
    }

    void startRefusesAnAddressOfNoSingleHost_data() {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("kind");
        QTest::newRow("unspecified") << "0.0.0.0"
                                     << "the unspecified address";
        QTest::newRow("multicast, lowest") << "224.0.0.1"
                                           << "a multicast address";
        QTest::newRow("multicast, highest") << "239.255.255.255"
                                            << "a multicast address";
        QTest::newRow("broadcast") << "255.255.255.255"
                                   << "the broadcast address";
    }

    // Nothing is sent: the client is never started for such an address.
    void startRefusesAnAddressOfNoSingleHost() {
        QFETCH(QString, fields);
        QFETCH(QString, kind);
        const QStringList parts = fields.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i)
            form->addressFields[i]->setText(parts[i]);

        SeenMessageBox box;
        closeNextMessageBox(&box);
        QTest::mouseClick(form->startButton, Qt::LeftButton);

        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Couldn't start UDP client"));
        QVERIFY2(box.text.startsWith(fields + QStringLiteral(" is ") + kind), qPrintable(box.text));
        QVERIFY2(box.text.endsWith(QStringLiteral("give the server's own address")),
                 qPrintable(box.text));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(showsStopped(*form));
    }

    void startRefusesAnEmptyPort() {
        // Clears the editor inside the spin box, which empties its text although a spin box has a
        // number as its value at all times. The expected message quotes '' and so shows that Start
        // judges the text.
        form->portText->clear();
        QCOMPARE(form->portSpinBox->text(), QString());

        SeenMessageBox box;
        closeNextMessageBox(&box);
        QTest::mouseClick(form->startButton, Qt::LeftButton);

        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Couldn't start UDP client"));
        QCOMPARE(box.text, QStringLiteral("Invalid port number ''"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(showsStopped(*form));
    }

    void refusedStartCanBeFollowedByAGoodOne() {
        form->addressFields[1]->clear();
        SeenMessageBox box;
        closeNextMessageBox(&box);
        QTest::mouseClick(form->startButton, Qt::LeftButton);
        QVERIFY(box.seen);

        form->addressFields[1]->setText(QStringLiteral("0"));
        startAgainstServer();
        QTRY_VERIFY(sawPortInfoRequest(*server, {0, 1, 2, 3}));
    }

    // --- port-information list --------------------------------------------------------------

    void portInfoLineText_data() {
        // The numbers are raw protocol values, kept as int for the table and narrowed to a byte on
        // delivery. Read in order, 0, 2, 1, 2 is slot 0, connected, USB, DS4, which gives "NEM1:
        // USB DS4" and the MAC.
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("model");
        QTest::addColumn<Mac>("mac");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hidden");

        QTest::newRow("connected USB DS4")
            << 0 << 2 << 1 << 2 << macA << "NEM1: USB DS4 00:1A:2B:3C:4D:5E" << false;
        QTest::newRow("connected Bluetooth DS3")
            << 1 << 2 << 2 << 1 << macB << "NEM2: BTH DS3 0A:0B:0C:0D:0E:0F" << false;
        // Connection 2 would read BTH on a connected slot; with state 1, RES takes its place.
        // Model 0 gives PAD.
        QTest::newRow("reserved shows RES whatever the connection")
            << 2 << 1 << 2 << 0 << zeroMac << "NEM3: RES PAD 00:00:00:00:00:00" << false;
        QTest::newRow("no connection type")
            << 3 << 2 << 0 << 2 << macC << "NEM4: NOC DS4 C0:FF:EE:00:00:01" << false;
        // A value without a name, here 9, reads the same as 0, so an unexpected byte still gives a
        // complete line.
        QTest::newRow("unnamed connection type")
            << 3 << 2 << 9 << 2 << macC << "NEM4: NOC DS4 C0:FF:EE:00:00:01" << false;
        QTest::newRow("generic model shows PAD")
            << 0 << 2 << 1 << 3 << macA << "NEM1: USB PAD 00:1A:2B:3C:4D:5E" << false;
        // Only state 0 hides a line. State 7 has no name but is shown with connection and model
        // like a connected slot.
        QTest::newRow("unnamed state counts as in use")
            << 1 << 7 << 1 << 2 << macB << "NEM2: USB DS4 0A:0B:0C:0D:0E:0F" << false;
        // The model, connection and MAC sent along are ignored: the line stays at its bare label.
        QTest::newRow("disconnected stays hidden") << 3 << 0 << 1 << 2 << macC << "NEM4" << true;
    }

    void portInfoLineText() {
        QFETCH(int, slot);
        QFETCH(int, state);
        QFETCH(int, connection);
        QFETCH(int, model);
        QFETCH(Mac, mac);
        QFETCH(QString, text);
        QFETCH(bool, hidden);
        deliverInfo(makePortInfo(static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(state),
                                 static_cast<std::uint8_t>(connection),
                                 static_cast<std::uint8_t>(model), mac));
        QListWidgetItem* item = form->padInfoListWidget->item(slot);
        QCOMPARE(item->text(), text);
        QCOMPARE(item->isHidden(), hidden);
        // The raw MAC bytes travel with the line so that a double click can pass them on without
        // parsing the text. A line that was never shown need not have any, hence the condition.
        if (!hidden)
            QCOMPARE(item->data(Qt::UserRole).toByteArray(), macBytes(mac));
        // The window is new for each row, so a visible line elsewhere can only come from this
        // delivery.
        for (int other = 0; other < 4; ++other) {
            if (other != slot)
                QVERIFY(form->padInfoListWidget->item(other)->isHidden());
        }
    }

    void disconnectHidesTheLineAgainAndKeepsItsMac() {
        deliverInfo(makePortInfo(1, 2, 1, 2, macB));
        QListWidgetItem* item = form->padInfoListWidget->item(1);
        QVERIFY(!item->isHidden());
        // Sends a different MAC with the disconnect on purpose. The checks below expect the stored
        // one to be macB still, so a disconnect must reset the text and hide the line without
        // touching the data.
        deliverInfo(makePortInfo(1, 0, 0, 0, macC));
        QVERIFY(item->isHidden());
        QCOMPARE(item->text(), QStringLiteral("NEM2"));
        QCOMPARE(item->data(Qt::UserRole).toByteArray(), macBytes(macB));
        // State 1 also counts as in use: the line comes back, now with the new MAC in its text.
        deliverInfo(makePortInfo(1, 1, 0, 1, macC));
        QVERIFY(!item->isHidden());
        QCOMPARE(item->text(), QStringLiteral("NEM2: RES DS3 C0:FF:EE:00:00:01"));
    }

    void portInfoForASlotBeyondTheFourIsIgnored_data() {
        QTest::addColumn<int>("slot");
        // 4 is the first index past the four lines, where a bound that is off by one would show;
        // 255 is the most a slot byte can hold.
        QTest::newRow("first slot without a line") << 4;
        QTest::newRow("far beyond") << 200;
        QTest::newRow("largest byte") << 255;
    }

    void portInfoForASlotBeyondTheFourIsIgnored() {
        QFETCH(int, slot);
        // Apart from the slot this is a complete, connected controller, so the slot is the only
        // reason left to ignore it.
        deliverInfo(makePortInfo(static_cast<std::uint8_t>(slot), 2, 1, 2, macA));
        QCOMPARE(form->padInfoListWidget->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(form->padInfoListWidget->item(i)->text(), QStringLiteral("NEM%1").arg(i + 1));
            QVERIFY(form->padInfoListWidget->item(i)->isHidden());
        }
    }

    void infoArrivesThroughTheQueuedSignalEvenForAnUncheckedSlot() {
        // The info boxes choose which slots the client asks about, not which lines may be shown.
        // Information for slot 2 must therefore appear although its box is now off.
        QTest::mouseClick(form->infoPorts[2], Qt::LeftButton);
        QVERIFY(!form->infoPorts[2]->isChecked());
        Q_EMIT window->reportInfoArrived(makePortInfo(2, 2, 2, 2, macC));
        // Queued: nothing changes until the event loop runs.
        QVERIFY(form->padInfoListWidget->item(2)->isHidden());
        QTRY_VERIFY(!form->padInfoListWidget->item(2)->isHidden());
        QCOMPARE(form->padInfoListWidget->item(2)->text(),
                 QStringLiteral("NEM3: BTH DS4 C0:FF:EE:00:00:01"));
    }

    void infoListFillsFromTheServer() {
        // The answers are set before Start, so the very first request already gets them. Slot 3 is
        // given none, and its line must stay hidden.
        server->setPortInfo(makePortInfo(0, 2, 1, 2, macA));
        server->setPortInfo(makePortInfo(1, 0, 0, 0, zeroMac));
        server->setPortInfo(makePortInfo(2, 1, 0, 0, zeroMac));
        startAgainstServer();
        QListWidget* list = form->padInfoListWidget;
        // Waiting for both lines that must appear comes first; after that the two hidden ones are
        // looked at.
        QTRY_VERIFY(!list->item(0)->isHidden() && !list->item(2)->isHidden());
        QCOMPARE(list->item(0)->text(), QStringLiteral("NEM1: USB DS4 00:1A:2B:3C:4D:5E"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("NEM3: RES PAD 00:00:00:00:00:00"));
        QVERIFY(list->item(1)->isHidden());
        QCOMPARE(list->item(1)->text(), QStringLiteral("NEM2"));
        QVERIFY(list->item(3)->isHidden());

        // Stopping keeps what was shown.
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
        QVERIFY(!list->item(0)->isHidden());
        QCOMPARE(list->item(0)->text(), QStringLiteral("NEM1: USB DS4 00:1A:2B:3C:4D:5E"));
    }

    // --- MAC list ---------------------------------------------------------------------------

    void doubleClicksAddAMacOnceAndRemoveIt() {
        server->setPortInfo(makePortInfo(0, 2, 1, 2, macA));
        server->setPortInfo(makePortInfo(2, 2, 2, 1, macB));
        startAgainstServer();
        QListWidget* infos = form->padInfoListWidget;
        QListWidget* macs = form->padMacsWidget;
        QTRY_VERIFY(!infos->item(0)->isHidden() && !infos->item(2)->isHidden());

        doubleClickItem(infos, infos->item(0));
        doubleClickItem(infos, infos->item(0));
        QCOMPARE(macs->count(), 1);
        QCOMPARE(macs->item(0)->text(), QStringLiteral("00:1A:2B:3C:4D:5E"));
        QCOMPARE(macs->item(0)->data(Qt::UserRole).toByteArray(), macBytes(macA));
        QTRY_VERIFY(sawPadDataRequest(*server, RequestMode::ByMac, -1, &macA));

        doubleClickItem(infos, infos->item(2));
        QCOMPARE(macs->count(), 2);
        QCOMPARE(macs->item(1)->text(), QStringLiteral("0A:0B:0C:0D:0E:0F"));
        QTRY_VERIFY(sawPadDataRequest(*server, RequestMode::ByMac, -1, &macB));

        // Removing the first entry: gone from the list, and from what the client asks for.
        doubleClickItem(macs, macs->item(0));
        QCOMPARE(macs->count(), 1);
        QCOMPARE(macs->item(0)->text(), QStringLiteral("0A:0B:0C:0D:0E:0F"));
        server->clear();
        QTest::mouseClick(form->dataPorts[3], Qt::LeftButton); // restarts the data cycle at once
        QTRY_VERIFY(sawPadDataRequest(*server, RequestMode::BySlot, 3));
        QTRY_VERIFY(sawPadDataRequest(*server, RequestMode::ByMac, -1, &macB));
        QVERIFY(!sawPadDataRequest(*server, RequestMode::ByMac, -1, &macA));

        // Added back, it goes to the end.
        doubleClickItem(infos, infos->item(0));
        QCOMPARE(macs->count(), 2);
        QCOMPARE(macs->item(1)->text(), QStringLiteral("00:1A:2B:3C:4D:5E"));
        QTRY_VERIFY(sawPadDataRequest(*server, RequestMode::ByMac, -1, &macA));
    }

    void macListWorksWhileStoppedAndIsKeptAcrossStart() {
        // Delivered by hand, because a stopped client receives nothing. The request awaited after
        // Start shows that a MAC listed earlier reaches the client.
        deliverInfo(makePortInfo(1, 2, 1, 2, macC));
        doubleClickItem(form->padInfoListWidget, form->padInfoListWidget->item(1));
        QCOMPARE(form->padMacsWidget->count(), 1);
        startAgainstServer();
        QTRY_VERIFY(sawPadDataRequest(*server, RequestMode::ByMac, -1, &macC));
    }

    void lineThatNeverShowedAControllerAddsNothing() {
        // The slot is called directly since a hidden line cannot be clicked. This line never
        // received port information, so it has no MAC to add.
        window->infoItemDoubleClicked(form->padInfoListWidget->item(3));
        QCOMPARE(form->padMacsWidget->count(), 0);
    }

    // --- check boxes on the wire ------------------------------------------------------------

    void infoBoxesChooseTheListedSlots() {
        startAgainstServer();
        QTRY_VERIFY(sawPortInfoRequest(*server, {0, 1, 2, 3}));

        server->clear();
        QTest::mouseClick(form->infoPorts[1], Qt::LeftButton);
        QTRY_VERIFY(sawPortInfoRequest(*server, {0, 2, 3}));

        for (QCheckBox* box : {form->infoPorts[0], form->infoPorts[2], form->infoPorts[3]})
            QTest::mouseClick(box, Qt::LeftButton);
        server->clear();
        QTest::mouseClick(form->infoPorts[2], Qt::LeftButton);
        QTRY_VERIFY(sawPortInfoRequest(*server, {2}));
        // Every request from then on lists only that slot. Requests the client sent before the
        // clicks can still be on their way and arrive first; they are not counted.
        const std::vector<std::vector<int>> lists = portInfoSlotLists(*server);
        const auto first = std::find(lists.begin(), lists.end(), std::vector<int>{2});
        QVERIFY(first != lists.end());
        for (auto listed = first; listed != lists.end(); ++listed)
            QCOMPARE(*listed, std::vector<int>{2});
    }

    void dataBoxesChooseTheRequestedSlots() {
        startAgainstServer();
        QTRY_VERIFY(sawPortInfoRequest(*server, {0, 1, 2, 3}));
        // Nothing checked and no MAC listed: no data is asked for.
        QVERIFY(requestsOf(*server, MessageType::PadData).empty());

        QTest::mouseClick(form->dataPorts[1], Qt::LeftButton);
        QTRY_VERIFY(sawPadDataRequest(*server, RequestMode::BySlot, 1));

        server->clear();
        for (QCheckBox* box : {form->dataPorts[0], form->dataPorts[2], form->dataPorts[3]})
            QTest::mouseClick(box, Qt::LeftButton);
        QTRY_VERIFY(sawPadDataRequest(*server, RequestMode::AllControllers));

        // All four cleared, then one set again: the full set goes over with only that flag.
        for (QCheckBox* box : form->dataPorts)
            QTest::mouseClick(box, Qt::LeftButton);
        // The client handles changes in order and sends on one socket: once the port-information
        // request of a later change arrives, every data request of the clicks above is in.
        QTest::mouseClick(form->infoPorts[0], Qt::LeftButton);
        QTRY_VERIFY(sawPortInfoRequest(*server, {1, 2, 3}));
        server->clear();
        QTest::mouseClick(form->dataPorts[2], Qt::LeftButton);
        QTRY_VERIFY(sawPadDataRequest(*server, RequestMode::BySlot, 2));
        QCOMPARE(requestedDataSlots(*server), std::set<int>{2});
        QVERIFY(!sawPadDataRequest(*server, RequestMode::AllControllers));
    }

    void boxesChangedWhileStoppedApplyAtStart() {
        // Box 0 is on by default, so the click turns it off, while data box 3 goes on. Start must
        // then send {1, 2, 3} and slot 3, without a further click.
        QTest::mouseClick(form->infoPorts[0], Qt::LeftButton);
        QTest::mouseClick(form->dataPorts[3], Qt::LeftButton);
        startAgainstServer();
        QTRY_VERIFY(sawPortInfoRequest(*server, {1, 2, 3}));
        QTRY_VERIFY(sawPadDataRequest(*server, RequestMode::BySlot, 3));
        QCOMPARE(requestedDataSlots(*server), std::set<int>{3});
    }

    // --- reports ----------------------------------------------------------------------------

    void reportsReachTheirSlotAndOthersAreIgnored() {
        // Slot 6 arrives through the MAC filter and has no place in the window.
        server->setPortInfo(makePortInfo(3, 2, 1, 2, macC));
        // The report for slot 6 carries macC, the MAC that slot 3's line shows. Double-clicking
        // that line below asks for macC and so brings in a report for a slot the window has no
        // text for.
        server->setReports({makeReport(1, 2, 77, macA), makeReport(6, 2, 99, macC)});
        // Atomic because a direct connection runs the lambda in the thread that emits the signal,
        // which need not be the test's.
        std::atomic<bool> beyondDelivered{false};
        connect(
            window.get(), &VarnelWindow::reportDataArrived, this,
            [&beyondDelivered](PadReportData report) {
                if (report.slot == 6)
                    beyondDelivered = true;
            },
            Qt::DirectConnection);
        startAgainstServer();
        QTRY_VERIFY(!form->padInfoListWidget->item(3)->isHidden());
        doubleClickItem(form->padInfoListWidget, form->padInfoListWidget->item(3));
        QTest::mouseClick(form->dataPorts[1], Qt::LeftButton);
        // Without this wait the checks below could pass before a report for slot 6 had come in at
        // all.
        QTRY_VERIFY(beyondDelivered.load());

        QTRY_VERIFY(form->textEdits[1]->toPlainText().startsWith(
            QStringLiteral("Pad 1\nType: DS4 State: CONNECTED PacketNum: 77 Addr: "
                           "00:1A:2B:3C:4D:5E USB Battery: FULL\n")));
        // The space after the 0 ends the number, so the text must still hold packet number 0
        // itself. Neither 77 nor 99 may have reached these three.
        for (std::size_t i : {0u, 2u, 3u})
            QVERIFY(form->textEdits[i]->toPlainText().contains(QStringLiteral("PacketNum: 0 ")));
    }

    void reportForASlotBeyondTheFourIsIgnored() {
        for (int slot : {4, 9, 255})
            window->onPadDataArrived(makeReport(static_cast<std::uint8_t>(slot), 2, 5, macA));
        // That nothing happens cannot be waited for with QTRY_VERIFY, so the event loop gets a
        // fixed 50 ms in which a wrongly accepted report, with packet number 5, could appear.
        QTest::qWait(50);
        for (QPlainTextEdit* edit : form->textEdits)
            QVERIFY(edit->toPlainText().contains(QStringLiteral("PacketNum: 0 ")));
    }
};

// Creates the QApplication after calling initMain and then runs the slots. As the Q_OBJECT class
// is defined in a .cpp file, its moc output has to be included at the end, behind the class.
QTEST_MAIN(VarnelWindowTest)
#include "VarnelWindowTest.moc"
