// The window recording its traffic, on the offscreen platform: a pcap recorder attached to a
// window started against the project's simulator over loopback, the window stopped, and the
// capture read back. It holds the requests the client sent and every reply it received, the
// discarded ones as well as the accepted ones, across a stop and a new start.

#include "LinkHealthWindow.h"
#include "Messages.h"
#include "NemSimulator.h"
#include "PcapReader.h"
#include "PcapRecorder.h"
#include "ReplyClassifier.h"
#include "VarnelWindow.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

using namespace nem;

namespace {

constexpr std::uint32_t loopback = 0x7F000001;

// What a capture of one client's traffic with one server holds, sorted by direction and kind.
struct CaptureTally {
    std::uint64_t datagrams = 0;
    std::uint64_t otherEndpoints = 0; // neither sent to the server nor received from it
    std::uint64_t portInfoRequests = 0;
    std::uint64_t padDataRequestsForSlot0 = 0;
    std::uint64_t otherRequests = 0;      // sent, but not a request for slot 0's data or port info
    std::set<std::uint32_t> clientIds;    // of the requests; a new one at each start
    std::uint64_t portInfoReplies = 0;    // received and accepted
    std::uint64_t slot0Reports = 0;       // received and accepted
    std::uint64_t otherAcceptedCount = 0; // received and accepted, neither of the above
    std::array<std::uint64_t, kDiscardReasonCount> discarded{}; // received; index = DiscardReason
    std::uint64_t skipped = 0;                                  // packets the reader refused
    bool cutShort = false;
};

CaptureTally readCapture(const QString& path, std::uint16_t serverPort) {
    CaptureTally tally;
    PcapReader reader(path.toStdString());
    while (const auto datagram = reader.next()) {
        ++tally.datagrams;
        const UdpEndpoints& ends = datagram->endpoints;
        if (ends.destinationAddress == loopback && ends.destinationPort == serverPort) {
            const auto request = parseRequest(datagram->data, datagram->size);
            if (!request) {
                ++tally.otherRequests;
                continue;
            }
            tally.clientIds.insert(request->clientId);
            if (request->type == MessageType::PortInfo)
                ++tally.portInfoRequests;
            else if (request->mode == RequestMode::BySlot && request->slotIndex == 0)
                ++tally.padDataRequestsForSlot0;
            else
                ++tally.otherRequests;
        } else if (ends.sourceAddress == loopback && ends.sourcePort == serverPort) {
            if (const auto reason = discardReason(datagram->data, datagram->size)) {
                ++tally.discarded[static_cast<std::size_t>(*reason)];
                continue;
            }
            const ClassifiedReply reply = classifyReply(datagram->data, datagram->size);
            if (reply.kind == ReplyKind::PortInfo)
                ++tally.portInfoReplies;
            else if (reply.kind == ReplyKind::PadData && reply.record[0] == 0)
                ++tally.slot0Reports;
            else
                ++tally.otherAcceptedCount;
        } else {
            ++tally.otherEndpoints;
        }
    }
    tally.skipped = reader.skippedTotal();
    tally.cutShort = reader.cutShort();
    return tally;
}

} // namespace

class RecordingWindowTest : public WindowFixture {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    QString capturePath;
    // Closed after the window in cleanup: it must outlive the window's client.
    std::unique_ptr<PcapRecorder> recorder;

    // One run against the server until slot 0's reports have been accepted, and, when asked
    // for, discarded for a bad CRC; then Stop, as the user would click them.
    void runUntilReports(std::uint16_t serverPort, bool untilBadCrc) {
        startAgainst(serverPort);
        QTRY_VERIFY_WITH_TIMEOUT(window->linkHealthSample().link.perSlot[0].received > 30, 30000);
        if (untilBadCrc) {
            const auto badCrc = static_cast<std::size_t>(DiscardReason::BadCrc);
            QTRY_VERIFY_WITH_TIMEOUT(window->linkHealthSample().link.discarded[badCrc] > 0, 30000);
        }
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

private Q_SLOTS:
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        capturePath = folder->filePath(QStringLiteral("session.pcap"));
        recorder = std::make_unique<PcapRecorder>(capturePath.toStdString());
        QVERIFY(openWindow(Showing::Exposed));
        window->setDatagramObserver(recorder.get());
        window->setDataSlots({true, false, false, false});
    }

    void cleanup() {
        closeWindow();
        recorder.reset();
        folder.reset();
    }

    // A fifth of slot 0's reports reach the client with a bad CRC: the client discards them,
    // and the capture must hold them all the same.
    void recordsRequestsAndEveryReplyAcceptedOrDiscarded() {
        SimulatorOptions options;
        options.port = 0;
        options.faults = {FaultSpec{FaultKind::BadCrc, 0.2, std::uint8_t{0}}};
        options.faultSeed = 7;
        NemSimulator simulator(options);
        simulator.start();
        runUntilReports(simulator.localPort(), true);
        if (QTest::currentTestFailed())
            return;
        // What the client counted in the run just stopped; it is kept until the next start.
        const LinkSnapshot link = window->linkHealthSample().link;
        recorder->close();

        const CaptureTally tally = readCapture(capturePath, simulator.localPort());
        QCOMPARE(recorder->notRecordedCount(), std::uint64_t{0});
        QCOMPARE(tally.datagrams, recorder->recordedCount());
        QCOMPARE(tally.skipped, std::uint64_t{0});
        QVERIFY(!tally.cutShort);
        QCOMPARE(tally.otherEndpoints, std::uint64_t{0});

        // Sent: both requests, and nothing else.
        QVERIFY(tally.portInfoRequests > 0);
        QVERIFY(tally.padDataRequestsForSlot0 > 0);
        QCOMPARE(tally.otherRequests, std::uint64_t{0});
        QCOMPARE(tally.clientIds.size(), std::size_t{1});

        // Received: exactly what the client accepted, and exactly what it discarded, by reason.
        QVERIFY(tally.portInfoReplies > 0);
        QCOMPARE(tally.slot0Reports, link.perSlot[0].received);
        QCOMPARE(tally.otherAcceptedCount, std::uint64_t{0});
        QVERIFY(tally.discarded[static_cast<std::size_t>(DiscardReason::BadCrc)] > 0);
        for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason)
            QCOMPARE(tally.discarded[reason], link.discarded[reason]);
    }

    // The observer belongs to the window, not to one run: a stop and a new start keep recording.
    void keepsRecordingAcrossStopAndStart() {
        SimulatorOptions options;
        options.port = 0;
        NemSimulator simulator(options);
        simulator.start();
        runUntilReports(simulator.localPort(), false);
        if (QTest::currentTestFailed())
            return;
        const std::uint64_t firstRunReports = window->linkHealthSample().link.perSlot[0].received;
        runUntilReports(simulator.localPort(), false);
        if (QTest::currentTestFailed())
            return;
        const std::uint64_t secondRunReports = window->linkHealthSample().link.perSlot[0].received;
        recorder->close();

        const CaptureTally tally = readCapture(capturePath, simulator.localPort());
        QCOMPARE(recorder->notRecordedCount(), std::uint64_t{0});
        QCOMPARE(tally.datagrams, recorder->recordedCount());
        // Each start draws a new client id: requests of both runs are there.
        QCOMPARE(tally.clientIds.size(), std::size_t{2});
        QCOMPARE(tally.slot0Reports, firstRunReports + secondRunReports);
    }

    // A device that takes nothing: the window says so at once, as it says its other errors, in
    // one box however many ticks follow, while the reports go on.
    void failedRecordingIsShownInOneErrorBox() {
        auto full = std::make_unique<PcapRecorder>("/dev/full");
        window->watchRecording(full.get(), QStringLiteral("/dev/full"));
        // The first recorder is no longer observed; it goes, the new one stays to the cleanup.
        recorder = std::move(full);
        SimulatorOptions options;
        options.port = 0;
        NemSimulator simulator(options);
        simulator.start();
        startAgainst(simulator.localPort());
        const auto boxes = [this] { return window->findChildren<QMessageBox*>(); };
        QTRY_COMPARE_WITH_TIMEOUT(boxes().size(), qsizetype{1}, 30000);
        const QMessageBox* box = boxes().front();
        QCOMPARE(box->windowTitle(), QStringLiteral("Recording failed"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QVERIFY2(box->text().contains(
                     QStringLiteral("cannot write /dev/full: No space left on device\n")),
                 qPrintable(box->text()));
        QVERIFY2(box->text().contains(QStringLiteral("free space on its disk")),
                 qPrintable(box->text()));

        QTRY_VERIFY_WITH_TIMEOUT(window->linkHealthSample().link.perSlot[0].received > 30, 30000);
        QCOMPARE(boxes().size(), qsizetype{1});
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
        recorder->close();
        QCOMPARE(recorder->recordedCount(), std::uint64_t{0});
        QVERIFY(recorder->notRecordedCount() > 30);
    }
};

QTEST_MAIN(RecordingWindowTest)
#include "RecordingWindowTest.moc"
