// The command line's options applied to a real window on the offscreen platform: what the form
// shows, and what the client then asks a loopback NEM server for.

#include "IPCtrl.h"
#include "LoopbackPeer.h"
#include "VarnelCommandLine.h"
#include "VarnelWindow.h"
#include "WindowFixture.h"

#include <QTest>

#include <memory>
#include <set>
#include <vector>

using namespace nem;

namespace {

VarnelCommandLine parsed(const QStringList& arguments) {
    const VarnelCommandLine options =
        VarnelCommandLine::parse(QStringList{QStringLiteral("varnel")} + arguments);
    if (!options.error.isEmpty())
        qFatal("test arguments rejected: %s", qPrintable(options.error));
    return options;
}

std::array<bool, 4> checkedStates(const std::array<QCheckBox*, 4>& boxes) {
    std::array<bool, 4> states{};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        states[i] = boxes[i]->isChecked();
    return states;
}

} // namespace

class VarnelCommandLineWindowTest : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(openWindow(Showing::Hidden)); }
    void cleanup() { closeWindow(); }

    void withoutOptionsTheFormIsAsBuilt() {
        parsed({}).applyTo(*window);
        QCOMPARE(form->ipAddressEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(form->portSpinBox->value(), 26760);
        QCOMPARE(checkedStates(form->infoPorts), (std::array<bool, 4>{true, true, true, true}));
        QCOMPARE(checkedStates(form->dataPorts), (std::array<bool, 4>{}));
        QVERIFY(showsStopped(*form));
    }

    void addressAloneKeepsThePortAndStaysStopped() {
        parsed({QStringLiteral("--server"), QStringLiteral("10.1.2.3")}).applyTo(*window);
        QCOMPARE(form->ipAddressEdit->text(), QStringLiteral("10.1.2.3"));
        QCOMPARE(form->portSpinBox->value(), 26760);
        QVERIFY(showsStopped(*form));
    }

    // Slot numbers on the command line count from 1, as the boxes are labelled; on the wire
    // slots count from 0.
    void optionsReachTheFormAndTheClient() {
        LoopbackPeer server;
        const QString serverText = QStringLiteral("127.0.0.1:%1").arg(server.port());
        parsed({QStringLiteral("--server"), serverText, QStringLiteral("--start"),
                QStringLiteral("--data"), QStringLiteral("2,4"), QStringLiteral("--info"),
                QStringLiteral("1,3")})
            .applyTo(*window);
        window->show();

        QCOMPARE(form->ipAddressEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(form->portSpinBox->value(), int{server.port()});
        QCOMPARE(checkedStates(form->infoPorts), (std::array<bool, 4>{true, false, true, false}));
        QCOMPARE(checkedStates(form->dataPorts), (std::array<bool, 4>{false, true, false, true}));
        QVERIFY(showsStarted(*form));

        // Both cycles have run once both data slots were asked for.
        const auto requestedSlots = [&server](MessageType type) {
            std::set<int> slotsSeen;
            for (const ParsedRequest& request : server.requests()) {
                if (request.type != type)
                    continue;
                if (type == MessageType::PadData && request.mode == RequestMode::BySlot)
                    slotsSeen.insert(request.slotIndex);
                for (std::uint32_t i = 0; type == MessageType::PortInfo && i < request.portCount;
                     ++i)
                    slotsSeen.insert(request.slotList[i]);
            }
            return slotsSeen;
        };
        QTRY_VERIFY_WITH_TIMEOUT(requestedSlots(MessageType::PadData) == (std::set<int>{1, 3}),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!requestedSlots(MessageType::PortInfo).empty(), 20000);
        QCOMPARE(requestedSlots(MessageType::PortInfo), (std::set<int>{0, 2}));
        QCOMPARE(requestedSlots(MessageType::PadData), (std::set<int>{1, 3}));
        for (const ParsedRequest& request : server.requests()) {
            if (request.type == MessageType::PadData)
                QCOMPARE(request.mode, RequestMode::BySlot);
        }
    }
};

QTEST_MAIN(VarnelCommandLineWindowTest)
#include "VarnelCommandLineWindowTest.moc"
