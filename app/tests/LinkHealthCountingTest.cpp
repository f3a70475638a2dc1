// The "Link health" window counting right, on the offscreen platform, fed through the real client
// by the project's simulator over loopback: reports the window set aside are not lost, loss is
// not jitter, a silent slot's port information reads as last seen, a stream taken by another
// client is told apart from loss, and the table fits its window. With NEM_LINKHEALTH_SHOTS set to
// a folder, each case saves the window there as linkhealth-CASE.png.

#include "LinkHealthWindow.h"
#include "LoopbackPeer.h"
#include "Messages.h"
#include "NemSimulator.h"
#include "VarnelWindow.h"
#include "WindowFixture.h"

#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace nem;

namespace {

QString cell(QTableWidget* table, int row, int column) {
    return table->item(row, column)->text();
}

bool markedFault(QTableWidget* table, int row, int column) {
    return table->item(row, column)->background().style() != Qt::NoBrush;
}

SimulatorOptions simulatorWith(FaultSpecs faults) {
    SimulatorOptions options;
    options.port = 0;
    options.faults = std::move(faults);
    options.faultSeed = 7;
    return options;
}

} // namespace

class LinkHealthCountingTest : public WindowFixture {
    Q_OBJECT

private:
    LinkHealthWindow* health = nullptr;
    QTableWidget* table = nullptr;

    // Every slot's data requested from the server on `port`, and the health window opened on it.
    void watchEverySlot(std::uint16_t port) {
        for (QCheckBox* box : form->dataPorts)
            QTest::mouseClick(box, Qt::LeftButton);
        startAgainst(port);
        window->showLinkHealth();
        health = window->findChild<LinkHealthWindow*>();
        QVERIFY(health != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(health));
        table = health->findChild<QTableWidget*>(QStringLiteral("slotTable"));
        QVERIFY(table != nullptr);
    }
    qulonglong number(int row, int column) const { return cell(table, row, column).toULongLong(); }
    void shot(const char* name) const {
        const QString folder = qEnvironmentVariable("NEM_LINKHEALTH_SHOTS");
        if (folder.isEmpty())
            return;
        health->refresh();
        QVERIFY(health->grab().save(
            QDir(folder).filePath(QStringLiteral("linkhealth-%1.png").arg(QLatin1String(name)))));
    }

private Q_SLOTS:
    // Shown, not necessarily active: no window manager needed under Xvfb for the screenshots.
    void init() { QVERIFY(openWindow(Showing::Exposed)); }
    void cleanup() {
        health = nullptr;
        table = nullptr;
        closeWindow();
    }

    // Box 1 unticked while the server streams on to its subscription: the reports set aside are
    // counted as not requested, and none of them as lost when the box is ticked again.
    void reportsSetAsideAreNotLost() {
        NemSimulator simulator(simulatorWith({}));
        simulator.start();
        watchEverySlot(simulator.localPort());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(number(0, LinkHealthWindow::ReceivedColumn) > 50, 20000);
        QTest::mouseClick(form->dataPorts[0], Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(number(0, LinkHealthWindow::NotRequestedColumn) > 200, 20000);
        QVERIFY(cell(table, 0, LinkHealthWindow::LinkColumn).contains("not requested"));
        QTest::mouseClick(form->dataPorts[0], Qt::LeftButton);
        const qulonglong before = number(0, LinkHealthWindow::ReceivedColumn);
        QTRY_VERIFY_WITH_TIMEOUT(number(0, LinkHealthWindow::ReceivedColumn) > before + 100, 20000);
        QCOMPARE(cell(table, 0, LinkHealthWindow::LostColumn), QStringLiteral("0"));
        QCOMPARE(cell(table, 0, LinkHealthWindow::RestartsColumn), QStringLiteral("0"));
        QVERIFY(!markedFault(table, 0, LinkHealthWindow::LostColumn));
        QVERIFY(number(0, LinkHealthWindow::NotRequestedColumn) > 200);
        shot("unrequested");
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    // One report in ten not sent on slot 1 (50 Hz): counted as lost, near that share, and the
    // gaps they leave are no jitter: the server sends on time.
    void lossIsNotJitter() {
        NemSimulator simulator(simulatorWith({FaultSpec{FaultKind::Drop, 0.1, std::uint8_t{1}}}));
        simulator.start();
        watchEverySlot(simulator.localPort());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(number(1, LinkHealthWindow::ReceivedColumn) > 200, 30000);
        const SlotLinkSnapshot link = window->linkHealthSample().link.perSlot[1];
        const double share =
            static_cast<double>(link.lost) / static_cast<double>(link.received + link.lost);
        QVERIFY2(share > 0.04 && share < 0.18, qPrintable(QString::number(share)));
        QVERIFY(markedFault(table, 1, LinkHealthWindow::LostColumn));
        QVERIFY2(!markedFault(table, 1, LinkHealthWindow::JitterColumn),
                 qPrintable(table->item(1, LinkHealthWindow::JitterColumn)->toolTip()));
        // Per packet number, the arrival spread stays a small part of the 20 ms period; measured
        // over the gaps it was a quarter of it and more.
        QVERIFY2(link.jitterMeanDeviation < 2000.0,
                 qPrintable(QString::number(link.jitterMeanDeviation)));
        shot("drop");
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    // The server gone: the slots fall silent, and their port information reads as last seen.
    void silentSlotShowsItsPortInformationAsLastSeen() {
        auto simulator = std::make_unique<NemSimulator>(simulatorWith({}));
        simulator->start();
        watchEverySlot(simulator->localPort());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(number(0, LinkHealthWindow::ReceivedColumn) > 20, 20000);
        QTRY_COMPARE(cell(table, 0, LinkHealthWindow::BatteryColumn), QStringLiteral("CHARGING"));
        QVERIFY(table->item(0, LinkHealthWindow::BatteryColumn)->toolTip().isEmpty());
        simulator.reset();
        QTRY_VERIFY_WITH_TIMEOUT(table->item(0, LinkHealthWindow::BatteryColumn)
                                     ->toolTip()
                                     .startsWith(QStringLiteral("last seen")),
                                 20000);
        for (int column :
             {int(LinkHealthWindow::ModelColumn), int(LinkHealthWindow::ConnectionColumn),
              int(LinkHealthWindow::BatteryColumn)}) {
            const QTableWidgetItem* item = table->item(0, column);
            QVERIFY(item->font().italic());
            QCOMPARE(item->foreground().color(),
                     table->palette().color(QPalette::Disabled, QPalette::Text));
            QVERIFY(!markedFault(table, 0, column));
        }
        QVERIFY(cell(table, 0, LinkHealthWindow::LinkColumn).startsWith("silent"));
        shot("silent");
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    // A server that serves one client at a time, and another client asking it for data all the
    // time: the window says the stream was likely taken, not that the network loses reports.
    void streamTakenByAnotherClientIsToldApart() {
        NemSimulator simulator(simulatorWith({FaultSpec{FaultKind::OneClient, 0.0, {}}}));
        simulator.start();
        LoopbackPeer other;
        QTimer asking;
        connect(&asking, &QTimer::timeout, [&] {
            other.sendRequest(simulator.localPort(),
                              buildPadDataRequest(77, RequestMode::AllControllers, 0, {}));
            other.drain();
        });
        watchEverySlot(simulator.localPort());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(number(0, LinkHealthWindow::ReceivedColumn) > 20, 20000);
        asking.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(table->item(0, LinkHealthWindow::LinkColumn)
                                     ->toolTip()
                                     .contains(QStringLiteral("another client")),
                                 30000);
        QVERIFY(markedFault(table, 0, LinkHealthWindow::LinkColumn));
        // The numbers lost while the stream was away point at the same cause.
        const QString lost = table->item(0, LinkHealthWindow::LostColumn)->toolTip();
        QVERIFY2(lost.isEmpty() || lost.contains(QStringLiteral("another client")),
                 qPrintable(lost));
        shot("one-client");
        asking.stop();
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    // At its own size the window shows the whole table: every column in the viewport, no scroll
    // bar needed.
    void tableFitsItsWindow() {
        NemSimulator simulator(simulatorWith({}));
        simulator.start();
        watchEverySlot(simulator.localPort());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(number(2, LinkHealthWindow::ReceivedColumn) > 20, 20000);
        QTRY_VERIFY(cell(table, 2, LinkHealthWindow::LatencyColumn).contains(" / "));
        // Opened before the first figures came, it has grown with them.
        QCoreApplication::processEvents();
        const int length = table->horizontalHeader()->length();
        QVERIFY2(table->viewport()->width() >= length,
                 qPrintable(QStringLiteral("viewport %1 px, header %2 px, window %3 px")
                                .arg(table->viewport()->width())
                                .arg(length)
                                .arg(health->width())));
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        std::printf("link health window: %d px wide, table header %d px\n", health->width(),
                    length);
        shot("default-size");
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }
};

QTEST_MAIN(LinkHealthCountingTest)
#include "LinkHealthCountingTest.moc"
