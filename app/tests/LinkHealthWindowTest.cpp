// The "Link health" window on the offscreen platform: opened by Ctrl+L and from every report
// box's context menu, non-modal and single; its table filled from the project's simulator over
// loopback, clean and committing one fault on one slot; the viewer's own drops and the reports of
// slots not asked for, from a loopback server that floods or answers with a slot the client did
// not request; and, from samples made up for the purpose, which figures are highlighted as faults
// with a tooltip saying why, and how a slot that stopped reporting reads.

#include "LinkHealthWindow.h"
#include "LoopbackPeer.h"
#include "NemSimulator.h"
#include "ReceiveBuffer.h"
#include "VarnelWindow.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace nem;

using namespace std::chrono_literals;

namespace {

QTableWidget* slotTableOf(LinkHealthWindow* health) {
    return health->findChild<QTableWidget*>(QStringLiteral("slotTable"));
}

QTableWidget* discardTableOf(LinkHealthWindow* health) {
    return health->findChild<QTableWidget*>(QStringLiteral("discardTable"));
}

QString cell(QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text() : QString();
}

// The discard table's column for a reason, found by its header.
int discardColumn(QTableWidget* table, DiscardReason reason) {
    const std::string_view name = discardReasonName(reason);
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->horizontalHeaderItem(column)->text() ==
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())))
            return column;
    }
    return -1;
}

bool highlighted(QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item->background().style() != Qt::NoBrush || !item->toolTip().isEmpty();
}

// Slots 0 and 1: a DS4 over USB reporting steadily at 250 Hz, the last report just now. Slot 1
// then gets the fault of a case.
LinkHealthSample steadySample() {
    LinkHealthSample sample;
    for (const std::size_t slot : {std::size_t{0}, std::size_t{1}}) {
        PadPortInfo port{};
        port.slot = static_cast<std::uint8_t>(slot);
        port.slotState = SlotState::Connected;
        port.deviceModel = DeviceModel::DS4;
        port.connectionType = ConnectionType::Usb;
        port.batteryStatus = BatteryStatus::Full;
        sample.ports[slot] = port;
        SlotLinkSnapshot& link = sample.link.perSlot[slot];
        link.received = 1000;
        link.lastPacketNumber = 999;
        link.arrivalRate = 250.0;
        link.timestampRate = 250.0;
        link.rateWindowReports = 256;
        link.jitterMeanDeviation = 100.0;
        link.jitterHighPercentile = 300.0;
        link.jitterAgainstTimestamps = 80.0;
        link.lastArrival = linkClockNow();
    }
    return sample;
}

struct HighlightCase {
    const char* name;
    int column;
    std::function<void(LinkHealthSample&)> commit; // the fault, on slot 1
    const char* because;                           // in the highlighted cell's tooltip
};

SlotLinkSnapshot& slot1(LinkHealthSample& sample) {
    return sample.link.perSlot[1];
}

const std::vector<HighlightCase>& highlightCases() {
    static const std::vector<HighlightCase> cases = {
        {"loss", LinkHealthWindow::LostColumn, [](auto& s) { slot1(s).lost = 5; },
         "5 lost (0.5%, expected at most 0.2%): reports never arrived"},
        {"duplicates", LinkHealthWindow::DuplicatedColumn, [](auto& s) { slot1(s).duplicated = 2; },
         "2 duplicated (expected none): reports arrived again"},
        {"reordering", LinkHealthWindow::ReorderedColumn, [](auto& s) { slot1(s).reordered = 3; },
         "3 reordered (expected none): reports arrived after a later one"},
        {"restarts", LinkHealthWindow::RestartsColumn, [](auto& s) { slot1(s).restarts = 1; },
         "1 counter restart: the server's packet count started again"},
        {"outliers", LinkHealthWindow::OutliersColumn, [](auto& s) { slot1(s).outliers = 2; },
         "2 outliers (expected none): reports whose packet number or timestamp neither"},
        {"timestamps not increasing", LinkHealthWindow::TimestampFaultsColumn,
         [](auto& s) { slot1(s).timestampNotIncreasing = 4; },
         "4 reports stamped no later than the one before"},
        {"timestamps off the arrival clock", LinkHealthWindow::TimestampFaultsColumn,
         [](auto& s) { slot1(s).timestampClockDisagreement = 6; },
         "6 times the timestamps ran more than 250 ms away"},
        {"jitter against the timestamps over a quarter period", LinkHealthWindow::JitterColumn,
         [](auto& s) { slot1(s).jitterAgainstTimestamps = 3000.0; },
         "jitter 3.00 ms, unsteady against the timestamps (steady is within 1.0 ms)"},
        {"arrival rate above a DS3's", LinkHealthWindow::ArrivalRateColumn,
         [](auto& s) {
             s.ports[1]->deviceModel = DeviceModel::DS3;
             slot1(s).arrivalRate = 800.0;
             slot1(s).timestampRate = 400.0;
         },
         "800.0 Hz by the arrival clock, outside the 20-500 Hz such a controller reports at"},
        {"timestamp rate below USB's", LinkHealthWindow::TimestampRateColumn,
         [](auto& s) { slot1(s).timestampRate = 12.5; },
         "12.5 Hz by the timestamps, outside the 20-1100 Hz such a controller reports at"},
        {"viewer drops", LinkHealthWindow::ViewerDropsColumn, [](auto& s) { s.viewerDrops[1] = 7; },
         "7 reports this window dropped"},
        {"silence", LinkHealthWindow::LinkColumn,
         [](auto& s) { slot1(s).lastArrival = linkClockNow() - 4'000'000; }, "no report for 4."},
    };
    return cases;
}

} // namespace

class LinkHealthWindowTest : public WindowFixture {
    Q_OBJECT

private:
    QList<LinkHealthWindow*> healthWindows() const {
        return window->findChildren<LinkHealthWindow*>();
    }
    LinkHealthWindow* shownHealthWindow() const {
        const QList<LinkHealthWindow*> found = healthWindows();
        return found.size() == 1 && found.front()->isVisible() ? found.front() : nullptr;
    }
    // Every slot's data requested from the simulator, and the health window opened on it.
    void watchEverySlotOf(const NemSimulator& simulator) {
        for (QCheckBox* box : form->dataPorts)
            QTest::mouseClick(box, Qt::LeftButton);
        startAgainst(simulator.localPort());
        window->showLinkHealth();
        QTRY_VERIFY(shownHealthWindow() != nullptr);
    }

private Q_SLOTS:
    void init() { QVERIFY(openWindow(Showing::Active)); }
    void cleanup() { closeWindow(); }

    // --- opening ------------------------------------------------------------------------------

    void opensOnceFromShortcutOrAnyReportBox_data() {
        QTest::addColumn<int>("box"); // 0: Ctrl+L; 1..4: that report box's context menu
        QTest::newRow("Ctrl+L") << 0;
        for (int box = 1; box <= 4; ++box)
            QTest::newRow(qPrintable(QStringLiteral("menu of report box %1").arg(box))) << box;
    }

    void opensOnceFromShortcutOrAnyReportBox() {
        QFETCH(int, box);
        const auto open = [&] {
            if (box == 0) {
                QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
                return;
            }
            QPlainTextEdit* edit = form->textEdits[static_cast<std::size_t>(box - 1)];
            QMenu* menu = openReportMenu(edit);
            QVERIFY(menu != nullptr);
            // The box's standard menu comes first, unchanged, then the motion plot, the
            // motion-axes check, the health window, and the legend last.
            std::unique_ptr<QMenu> standard(edit->createStandardContextMenu());
            const QList<QAction*> actions = menu->actions();
            QCOMPARE(actions.size(), standard->actions().size() + 5);
            for (qsizetype i = 0; i < standard->actions().size(); ++i)
                QCOMPARE(actions[i]->text(), standard->actions()[i]->text());
            QVERIFY(actions[actions.size() - 5]->isSeparator());
            QAction* health = actions[actions.size() - 2];
            QCOMPARE(health->text(), QStringLiteral("Link health\u2026"));
            QCOMPARE(health->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
            health->trigger();
            menu->close();
        };

        open();
        QTRY_VERIFY(shownHealthWindow() != nullptr);
        LinkHealthWindow* health = shownHealthWindow();
        QCOMPARE(health->windowTitle(), QStringLiteral("Link health"));
        QVERIFY(health->isWindow());
        QCOMPARE(health->windowModality(), Qt::NonModal);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The main window still takes input while it is open.
        QTest::mouseClick(form->dataPorts[0], Qt::LeftButton);
        QVERIFY(form->dataPorts[0]->isChecked());

        // Closed and asked for again: the same window comes back, not a second one.
        health->close();
        QVERIFY(!health->isVisible());
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        open();
        QTRY_VERIFY(shownHealthWindow() == health);
        QCOMPARE(healthWindows().size(), 1);
    }

    // --- what it shows ------------------------------------------------------------------------

    void faultIsHighlightedWithItsReason_data() {
        QTest::addColumn<int>("index"); // into highlightCases()
        for (std::size_t i = 0; i < highlightCases().size(); ++i)
            QTest::newRow(highlightCases()[i].name) << static_cast<int>(i);
    }

    // One fault on slot 1: its cell alone is highlighted, with the reason; slot 0 reads clean.
    void faultIsHighlightedWithItsReason() {
        QFETCH(int, index);
        const HighlightCase& c = highlightCases()[static_cast<std::size_t>(index)];
        LinkHealthWindow health(
            [&c] {
                LinkHealthSample sample = steadySample();
                c.commit(sample);
                return sample;
            },
            window.get());
        QTableWidget* table = slotTableOf(&health);
        QVERIFY(table != nullptr);
        QCOMPARE(table->verticalHeaderItem(0)->text(), QStringLiteral("Slot 0"));
        QCOMPARE(table->verticalHeaderItem(3)->text(), QStringLiteral("Slot 3"));
        const QString tip = table->item(1, c.column)->toolTip();
        QVERIFY2(tip.contains(QString::fromUtf8(c.because)), qPrintable(tip));
        QVERIFY(table->item(1, c.column)->background().style() != Qt::NoBrush);
        for (int column = 0; column < LinkHealthWindow::ColumnCount; ++column) {
            QVERIFY2(!highlighted(table, 0, column), qPrintable(QString::number(column)));
            if (column != c.column)
                QVERIFY2(!highlighted(table, 1, column), qPrintable(QString::number(column)));
        }
        QCOMPARE(cell(table, 0, LinkHealthWindow::LinkColumn), QStringLiteral("reporting"));
        QCOMPARE(cell(table, 2, LinkHealthWindow::LinkColumn), QStringLiteral("no reports"));
    }

    // A slot that stopped says for how long, and its rates read 0 instead of their last value.
    void silentSlotSaysSoAndItsRatesFall() {
        LinkHealthWindow health(
            [] {
                LinkHealthSample sample = steadySample();
                slot1(sample).lastArrival = linkClockNow() - 4'000'000;
                return sample;
            },
            window.get());
        QTableWidget* table = slotTableOf(&health);
        QCOMPARE(cell(table, 1, LinkHealthWindow::LinkColumn), QStringLiteral("silent for 4 s"));
        QCOMPARE(cell(table, 1, LinkHealthWindow::ArrivalRateColumn), QStringLiteral("0.0"));
        QCOMPARE(cell(table, 1, LinkHealthWindow::TimestampRateColumn), QStringLiteral("0.0"));
        QCOMPARE(cell(table, 1, LinkHealthWindow::ReceivedColumn), QStringLiteral("1000"));
        QCOMPARE(cell(table, 0, LinkHealthWindow::ArrivalRateColumn), QStringLiteral("250.0"));
    }

    // A receive buffer smaller than asked is told below the tables, with both sizes and the cap to
    // raise; one as asked is not.
    void shortReceiveBufferIsTold() {
        std::uint64_t granted = 212'992;
        LinkHealthWindow health(
            [&granted] {
                LinkHealthSample sample = steadySample();
                sample.link.receiveBufferAsked = kReceiveBufferBytes;
                sample.link.receiveBufferGranted = granted;
                return sample;
            },
            window.get());
        health.show();
        auto* told = health.findChild<QLabel*>(QStringLiteral("receiveBufferWarning"));
        QVERIFY(told != nullptr);
        QVERIFY(told->isVisible());
        QVERIFY2(told->text().contains(QStringLiteral("is 208 KiB, not the 4096 KiB asked")),
                 qPrintable(told->text()));
        granted = 2 * kReceiveBufferBytes;
        health.refresh();
        QVERIFY(!told->isVisible());
    }

    // The simulator stops; the window shows the slots silent and their rates at 0 on its own.
    void stoppedSimulatorShowsSilentSlots() {
        SimulatorOptions options;
        options.port = 0;
        auto simulator = std::make_unique<NemSimulator>(options);
        simulator->start();
        watchEverySlotOf(*simulator);
        if (QTest::currentTestFailed())
            return;
        QTableWidget* table = slotTableOf(shownHealthWindow());
        QTRY_VERIFY_WITH_TIMEOUT(
            cell(table, 0, LinkHealthWindow::ReceivedColumn).toULongLong() > 20, 20000);
        QCOMPARE(cell(table, 0, LinkHealthWindow::LinkColumn), QStringLiteral("reporting"));
        simulator.reset();
        const auto stopped = std::chrono::steady_clock::now();
        QTRY_VERIFY_WITH_TIMEOUT(
            cell(table, 0, LinkHealthWindow::LinkColumn).startsWith(QStringLiteral("silent for")),
            20000);
        std::printf(
            "health window: slot 0 shown silent %.2f s after the simulator stopped\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
        QCOMPARE(cell(table, 0, LinkHealthWindow::ArrivalRateColumn), QStringLiteral("0.0"));
        QVERIFY(!table->item(0, LinkHealthWindow::LinkColumn)->toolTip().isEmpty());
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    void tableFillsFromTheSimulator() {
        SimulatorOptions options;
        options.port = 0;
        NemSimulator simulator(options);
        simulator.start();
        const std::int64_t started = linkClockNow(); // microseconds
        watchEverySlotOf(simulator);
        if (QTest::currentTestFailed())
            return;
        QTableWidget* table = slotTableOf(shownHealthWindow());
        QVERIFY(table != nullptr);
        QCOMPARE(table->rowCount(), 4);

        // Port information: model, connection, battery, as the simulator's four slots have them.
        const std::array<std::array<const char*, 3>, 4> ports = {{{"DS4", "USB", "CHARGING"},
                                                                  {"DS3", "BTD", "HIGH"},
                                                                  {"DS4", "BTD", "MED"},
                                                                  {"NON", "DISCONNECTED", "NONE"}}};
        for (int row = 0; row < 4; ++row) {
            const auto& expected = ports[static_cast<std::size_t>(row)];
            QTRY_COMPARE(cell(table, row, LinkHealthWindow::ModelColumn),
                         QString::fromLatin1(expected[0]));
            QCOMPARE(cell(table, row, LinkHealthWindow::ConnectionColumn),
                     QString::fromLatin1(expected[1]));
            QCOMPARE(cell(table, row, LinkHealthWindow::BatteryColumn),
                     QString::fromLatin1(expected[2]));
        }

        // The three live slots count what arrives and get a rate; the empty one stays at zero.
        for (int row = 0; row < 3; ++row) {
            QTRY_VERIFY_WITH_TIMEOUT(
                cell(table, row, LinkHealthWindow::ReceivedColumn).toULongLong() > 20, 20000);
            QTRY_VERIFY(cell(table, row, LinkHealthWindow::ArrivalRateColumn) !=
                        QStringLiteral("0.0"));
            QCOMPARE(cell(table, row, LinkHealthWindow::LostColumn), QStringLiteral("0"));
            QCOMPARE(cell(table, row, LinkHealthWindow::ViewerDropsColumn), QStringLiteral("0"));
        }
        QCOMPARE(cell(table, 3, LinkHealthWindow::ReceivedColumn), QStringLiteral("0"));

        // Latency to the screen: every live slot's reports reach its preview, each measured once,
        // none longer than the run has lasted (sanitizer builds draw a frame in a good part of a
        // second); the empty slot has none.
        for (int row = 0; row < 3; ++row) {
            QTRY_VERIFY(cell(table, row, LinkHealthWindow::LatencyColumn).contains(" / "));
            const auto slot = static_cast<std::size_t>(row);
            const LatencySummary latency = window->linkHealthSample().latency[slot];
            const std::uint64_t handled = window->viewerCounts()[slot].handled;
            const std::int64_t running = linkClockNow() - started; // microseconds
            QVERIFY2(latency.count > 0 && latency.count <= handled,
                     qPrintable(QStringLiteral("%1 of %2").arg(latency.count).arg(handled)));
            QVERIFY2(latency.median >= 0 && latency.highPercentile <= running * 33 / 32,
                     qPrintable(QStringLiteral("median %1 µs, p99 %2 µs, %3 µs running")
                                    .arg(latency.median)
                                    .arg(latency.highPercentile)
                                    .arg(running)));
            QVERIFY(latency.highPercentile >= latency.median);
            const QStringList shown =
                cell(table, row, LinkHealthWindow::LatencyColumn).split(QLatin1Char(' '));
            QCOMPARE(shown.size(), 3); // median / p99, in the header's milliseconds
            QVERIFY(shown[2].toDouble() >= shown[0].toDouble());
        }
        QCOMPARE(cell(table, 3, LinkHealthWindow::LatencyColumn), QStringLiteral("-"));

        // Refreshed while shown: the counts keep growing.
        const qulonglong before = cell(table, 0, LinkHealthWindow::ReceivedColumn).toULongLong();
        QTRY_VERIFY(cell(table, 0, LinkHealthWindow::ReceivedColumn).toULongLong() > before);
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    void serverFaultShowsInItsColumn_data() {
        QTest::addColumn<int>("fault");         // FaultKind, committed on slot 2 only
        QTest::addColumn<int>("slotColumn");    // where slot 2's row shows it; -1: none
        QTest::addColumn<int>("discardReason"); // where the discard table shows it; -1: none
        QTest::newRow("drop: lost")
            << int(FaultKind::Drop) << int(LinkHealthWindow::LostColumn) << -1;
        QTest::newRow("duplicate: duplicated")
            << int(FaultKind::Duplicate) << int(LinkHealthWindow::DuplicatedColumn) << -1;
        QTest::newRow("reorder: reordered")
            << int(FaultKind::Reorder) << int(LinkHealthWindow::ReorderedColumn) << -1;
        QTest::newRow("timestamp backwards: timestamp faults")
            << int(FaultKind::TimestampBackwards) << int(LinkHealthWindow::TimestampFaultsColumn)
            << -1;
        QTest::newRow("bad CRC: discarded")
            << int(FaultKind::BadCrc) << -1 << int(DiscardReason::BadCrc);
    }

    // The simulator commits one fault on one slot; the window shows it there and nowhere else.
    void serverFaultShowsInItsColumn() {
        QFETCH(int, fault);
        QFETCH(int, slotColumn);
        QFETCH(int, discardReason);
        SimulatorOptions options;
        options.port = 0;
        options.faults = {FaultSpec{static_cast<FaultKind>(fault), 0.2, std::uint8_t{2}}};
        options.faultSeed = 7;
        NemSimulator simulator(options);
        simulator.start();
        watchEverySlotOf(simulator);
        if (QTest::currentTestFailed())
            return;
        QTableWidget* table = slotTableOf(shownHealthWindow());
        QTableWidget* discards = discardTableOf(shownHealthWindow());

        if (slotColumn >= 0) {
            QTRY_VERIFY_WITH_TIMEOUT(cell(table, 2, slotColumn).toULongLong() > 0, 20000);
            // Highlighted, with the reason.
            QTRY_VERIFY(!table->item(2, slotColumn)->toolTip().isEmpty());
            QVERIFY(table->item(2, slotColumn)->background().style() != Qt::NoBrush);
        }
        if (discardReason >= 0) {
            const int column = discardColumn(discards, static_cast<DiscardReason>(discardReason));
            QVERIFY(column >= 0);
            QTRY_VERIFY_WITH_TIMEOUT(cell(discards, 0, column).toULongLong() > 0, 20000);
        }
        // The well-behaved slots have counted reports of their own, without a fault.
        QTRY_VERIFY(cell(table, 0, LinkHealthWindow::ReceivedColumn).toULongLong() > 50);
        for (int row : {0, 1}) {
            for (int column :
                 {int(LinkHealthWindow::LostColumn), int(LinkHealthWindow::DuplicatedColumn),
                  int(LinkHealthWindow::ReorderedColumn),
                  int(LinkHealthWindow::TimestampFaultsColumn)})
                QCOMPARE(cell(table, row, column), QStringLiteral("0"));
        }
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    void reportsOfASlotNotRequestedAreCountedAsDiscarded() {
        LoopbackPeer server;
        // Asked for slot 0 only, the server also answers with slot 2.
        server.setReports({makeReport(0, 2, 1, padMac), makeReport(2, 2, 1, padMac)});
        QTest::mouseClick(form->dataPorts[0], Qt::LeftButton);
        startAgainst(server.port());
        window->showLinkHealth();
        QTRY_VERIFY(shownHealthWindow() != nullptr);
        QTableWidget* table = slotTableOf(shownHealthWindow());
        QTableWidget* discards = discardTableOf(shownHealthWindow());
        QVERIFY(table != nullptr && discards != nullptr);

        QTRY_VERIFY(cell(table, 2, LinkHealthWindow::NotRequestedColumn).toULongLong() > 0);
        const int column = discardColumn(discards, DiscardReason::SlotNotRequested);
        QVERIFY(column >= 0);
        QTRY_VERIFY(cell(discards, 0, column).toULongLong() > 0);
        QVERIFY(cell(table, 0, LinkHealthWindow::ReceivedColumn).toULongLong() > 0);
        QCOMPARE(cell(table, 0, LinkHealthWindow::NotRequestedColumn), QStringLiteral("0"));
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    void viewerDropsShowWhatTheWindowDroppedThisRun() {
        LoopbackPeer server;
        QTest::mouseClick(form->dataPorts[0], Qt::LeftButton);
        startAgainst(server.port());
        QTRY_VERIFY(!server.requests().empty());
        server.startFlood(makeReport(0, 2, 0, padMac), 50'000'000, 60s);
        window->showLinkHealth();
        QTRY_VERIFY(shownHealthWindow() != nullptr);
        QTableWidget* table = slotTableOf(shownHealthWindow());

        // The GUI thread stalls until the window has had to drop reports.
        const auto stallLimit = std::chrono::steady_clock::now() + 60s;
        while (window->viewerCounts()[0].dropped == 0 &&
               std::chrono::steady_clock::now() < stallLimit) {
        }
        QVERIFY(window->viewerCounts()[0].dropped > 0);
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
        server.stopFlood();

        const QString dropped = QString::number(window->viewerCounts()[0].dropped);
        QTRY_COMPARE(cell(table, 0, LinkHealthWindow::ViewerDropsColumn), dropped);
        for (int row = 1; row < 4; ++row)
            QCOMPARE(cell(table, row, LinkHealthWindow::ViewerDropsColumn), QStringLiteral("0"));
        // Dropped by the window, not lost on the way: the client received them all.
        QVERIFY(cell(table, 0, LinkHealthWindow::ReceivedColumn).toULongLong() >=
                window->viewerCounts()[0].offered);

        // A new run starts from zero.
        startAgainst(server.port());
        QTRY_COMPARE(cell(table, 0, LinkHealthWindow::ViewerDropsColumn), QStringLiteral("0"));
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    void reportsLeftWaitingByTheRunBeforeCountInNoFigureOfTheNext() {
        LoopbackPeer server;
        QTest::mouseClick(form->dataPorts[0], Qt::LeftButton);
        startAgainst(server.port());
        QTRY_VERIFY(!server.requests().empty());
        // Reports arrive while the GUI thread stalls, and wait in the window's ring.
        server.startFlood(makeReport(0, 2, 0, padMac), 200, 10s, 2000);
        const auto stallLimit = std::chrono::steady_clock::now() + 20s;
        while (server.flooding() && std::chrono::steady_clock::now() < stallLimit) {
        }
        std::this_thread::sleep_for(100ms); // the last replies on their way
        const std::uint64_t waiting = window->viewerCounts()[0].offered;
        QVERIFY(waiting > 0);
        QCOMPARE(window->viewerCounts()[0].handled, std::uint64_t{0});

        // Stopped and started again at once, as a script may: the new run has received nothing.
        window->onStopClicked();
        window->onStartClicked();
        QCOMPARE(window->viewerCounts()[0].handled, waiting); // shown as the run before's
        QTest::qWait(300);                                    // ticks and frames of the new run
        const LinkHealthSample sample = window->linkHealthSample();
        QCOMPARE(sample.link.perSlot[0].received, std::uint64_t{0});
        QCOMPARE(sample.latency[0].count, std::uint64_t{0});
        QCOMPARE(sample.viewerDrops[0], std::uint64_t{0});
        window->showLinkHealth();
        QTRY_VERIFY(shownHealthWindow() != nullptr);
        QTableWidget* table = slotTableOf(shownHealthWindow());
        QTRY_COMPARE(cell(table, 0, LinkHealthWindow::LatencyColumn), QStringLiteral("-"));
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    // Last: it runs the application's own event loop, which the close must end.
    void closingTheMainWindowEndsTheProgramWithTheHealthWindowOpen() {
        window->showLinkHealth();
        QTRY_VERIFY(shownHealthWindow() != nullptr);
        QTimer::singleShot(0, window.get(), [this] { window->close(); });
        // Should the health window keep the program alive, this ends the loop instead.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(30000);
        QCOMPARE(QApplication::exec(), 0);
    }
};

QTEST_MAIN(LinkHealthWindowTest)
#include "LinkHealthWindowTest.moc"
