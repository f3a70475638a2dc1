// The window under load: Start and Stop clicked rapidly while a loopback server floods replies,
// windows closed while their client is delivering, a flood far beyond what is useful, and a
// stalled GUI thread. Each case must end without a hang or a crash, and the window must still
// work afterwards.

#include "LoopbackPeer.h"
#include "PadMetaTypes.h"
#include "VarnelWindow.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>

using namespace nem;

using namespace std::chrono_literals;

namespace {

constexpr Mac floodMac{0xF1, 0x00, 0xD0, 0x00, 0x00, 0x01};

bool sawAnyRequest(const LoopbackPeer& server) {
    return !server.requests().empty();
}

QString packetNumberText(std::uint32_t packetNumber) {
    return QStringLiteral(" PacketNum: %1 ").arg(packetNumber);
}

// Counts what the client hands the window, on the client's thread.
struct DeliveryCounter {
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint32_t> lastPacketNumber{0};

    void attach(VarnelWindow& window, QObject* context) {
        QObject::connect(
            &window, &VarnelWindow::reportDataArrived, context,
            [this](PadReportData report) {
                ++count;
                lastPacketNumber = report.packetNumber;
            },
            Qt::DirectConnection);
    }
};

} // namespace

class WindowStressTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LoopbackPeer> server;

    // A shown window pointed at the server, with slot 0's data requested.
    std::unique_ptr<VarnelWindow> makeWindow() {
        auto window = std::make_unique<VarnelWindow>();
        WindowForm form(*window);
        if (!form.complete())
            return nullptr;
        form.portSpinBox->setValue(server->port());
        form.dataPorts[0]->setChecked(true);
        window->show();
        return window;
    }

    // Starts the window's client and a flood towards it once the client has made itself known.
    bool startFlooding(VarnelWindow& window, std::chrono::milliseconds duration) {
        WindowForm form(window);
        server->clear();
        QTest::mouseClick(form.startButton, Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return sawAnyRequest(*server); }, 5000))
            return false;
        server->startFlood(makeReport(0, 2, 0, floodMac), 50'000'000, duration);
        return true;
    }

public:
    // Run by the test's main before the application object exists.
    static void initMain() { VarnelWindow::setApplicationAttributes(); }

private Q_SLOTS:
    void initTestCase() { registerPadMetaTypes(); }
    void init() { server = std::make_unique<LoopbackPeer>(); }
    void cleanup() {
        server->stopFlood();
        server.reset();
    }

    void rapidStartStopWhileTheServerFloods() {
        auto window = makeWindow();
        QVERIFY(window != nullptr);
        WindowForm form(*window);
        QVERIFY(startFlooding(*window, 60s));

        for (int round = 0; round < 200; ++round) {
            QTest::mouseClick(form.stopButton, Qt::LeftButton);
            QVERIFY(showsStopped(form));
            QTest::mouseClick(form.startButton, Qt::LeftButton);
            QVERIFY(showsStarted(form));
            if (round % 10 == 0)
                QCoreApplication::processEvents();
        }
        QTest::mouseClick(form.stopButton, Qt::LeftButton);
        QVERIFY(showsStopped(form));

        // Still a working window: a last start reaches the server.
        server->stopFlood();
        server->clear();
        QTest::mouseClick(form.startButton, Qt::LeftButton);
        QTRY_VERIFY(sawAnyRequest(*server));
        QTest::mouseClick(form.stopButton, Qt::LeftButton);
    }

    void closingTheWindowWhileItsClientDeliversStopsTheClient() {
        for (int round = 0; round < 5; ++round) {
            auto window = makeWindow();
            QVERIFY(window != nullptr);
            WindowForm form(*window);
            QVERIFY(startFlooding(*window, 30s));
            // Reports are reaching the window's slot, and more are queued behind them.
            QTRY_VERIFY(!form.textEdits[0]->toPlainText().contains(packetNumberText(0)));

            window->close();
            window.reset();
            server->stopFlood();
            QTest::qWait(50); // any report still queued for the window is discarded with it
        }
        // No client of any of those windows asks for anything any more.
        server->clear();
        QTest::qWait(1500); // longer than a request cycle
        QVERIFY(server->requests().empty());
    }

    void floodLeavesTheWindowUsableAndInOrder() {
        auto window = makeWindow();
        QVERIFY(window != nullptr);
        WindowForm form(*window);
        DeliveryCounter delivered;
        delivered.attach(*window, this);
        QVERIFY(startFlooding(*window, 20s));
        QTRY_VERIFY(delivered.count > 20'000);

        // The controls still act while the flood goes on: a check box reaches the client.
        server->clear();
        QTest::mouseClick(form.infoPorts[0], Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                for (const ParsedRequest& request : server->requests()) {
                    if (request.type == MessageType::PortInfo && request.portCount == 3)
                        return true;
                }
                return false;
            }(),
            10000);

        QTest::mouseClick(form.stopButton, Qt::LeftButton);
        QVERIFY(showsStopped(form));
        server->stopFlood();

        // Once the queue has drained, the slot shows the last report the client handed over:
        // nothing was reordered or lost between the threads.
        const std::uint32_t last = delivered.lastPacketNumber;
        QVERIFY(last > 0);
        QTRY_VERIFY_WITH_TIMEOUT(form.textEdits[0]->toPlainText().contains(packetNumberText(last)),
                                 30000);
        qInfo("flood: %llu reports sent, %llu handed to the window",
              static_cast<unsigned long long>(server->floodSent()),
              static_cast<unsigned long long>(delivered.count.load()));
    }

    void stalledGuiThreadDropsTheOverflowAndAccountsForEveryReport() {
        auto window = makeWindow();
        QVERIFY(window != nullptr);
        WindowForm form(*window);
        DeliveryCounter kept;
        kept.attach(*window, this);
        QVERIFY(startFlooding(*window, 60s));
        QTRY_VERIFY(kept.count > 0);

        // The GUI thread stalls, as on a busy desktop, until the client has had to drop
        // reports: they are counted, not queued without limit.
        const auto stallLimit = std::chrono::steady_clock::now() + 60s;
        while (window->viewerCounts()[0].dropped == 0 &&
               std::chrono::steady_clock::now() < stallLimit) {
        }
        const ReportRing::SlotCounts stalled = window->viewerCounts()[0];
        QVERIFY(stalled.dropped > 0);
        // What waits is never more than the window's ring of 4096 reports holds.
        QVERIFY(stalled.offered - stalled.dropped - stalled.handled <= 4096);

        QTest::mouseClick(form.stopButton, Qt::LeftButton);
        QVERIFY(showsStopped(form));
        server->stopFlood();

        // Once drained: every report the client handed over was handled or counted as dropped,
        // exactly, and the slot shows the newest report the window kept.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const ReportRing::SlotCounts c = window->viewerCounts()[0];
                return c.offered == c.dropped + c.handled;
            }(),
            30000);
        const ReportRing::Counts counts = window->viewerCounts();
        QCOMPARE(counts[0].handled, kept.count.load());
        for (std::size_t slot = 1; slot < ReportRing::kCountedSlots; ++slot)
            QCOMPARE(counts[slot].offered, std::uint64_t{0});
        QTRY_VERIFY_WITH_TIMEOUT(
            form.textEdits[0]->toPlainText().contains(packetNumberText(kept.lastPacketNumber)),
            30000);
        qInfo("stalled: %llu reports handed over, %llu handled, %llu dropped",
              static_cast<unsigned long long>(counts[0].offered),
              static_cast<unsigned long long>(counts[0].handled),
              static_cast<unsigned long long>(counts[0].dropped));
    }
};

QTEST_MAIN(WindowStressTest)
#include "WindowStressTest.moc"
