// The "Motion plot" window on the offscreen platform, fed through the real client by the
// project's simulator over loopback: opened by Ctrl+P and from every report box's menu, single
// and non-modal; a fault committed on one slot leaves its marks there and nowhere else; pause
// holds the moment while recording goes on; the slot choice; the exports write what is shown.

#include "MotionPlotWindow.h"
#include "MotionPlotCsv.h"
#include "NemSimulator.h"
#include "VarnelWindow.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

using namespace nem;

namespace {

std::size_t sampleCount(const PlotView& view, std::size_t slot) {
    for (const PlotView::SlotSamples& s : view.slots)
        if (s.slot == slot)
            return s.samples[0].size() + s.samples[1].size();
    return 0;
}

std::size_t markCount(const PlotView& view, std::size_t slot, PlotMarkKind kind) {
    return static_cast<std::size_t>(
        std::count_if(view.marks.begin(), view.marks.end(),
                      [&](const PlotMark& m) { return m.slot == slot && m.kind == kind; }));
}

std::vector<std::int64_t> arrivals(const PlotView& view) {
    std::vector<std::int64_t> out;
    for (const PlotView::SlotSamples& s : view.slots)
        for (const auto piece : s.samples)
            for (const PlotSample& sample : piece)
                out.push_back(sample.arrival);
    return out;
}

} // namespace

class MotionPlotWindowTest : public WindowFixture {
    Q_OBJECT

private:
    MotionPlotWindow* shownPlot() const {
        const QList<MotionPlotWindow*> found = window->findChildren<MotionPlotWindow*>();
        return found.size() == 1 && found.front()->isVisible() ? found.front() : nullptr;
    }
    // A simulator with a controller in every slot, committing `faults`, watched through the
    // window with the plot open.
    std::unique_ptr<NemSimulator> watchSimulator(FaultSpecs faults) {
        SimulatorOptions options;
        options.port = 0;
        options.perSlot[3] = options.perSlot[0];
        options.faults = std::move(faults);
        options.faultSeed = 11;
        auto simulator = std::make_unique<NemSimulator>(options);
        simulator->start();
        for (QCheckBox* box : form->dataPorts)
            QTest::mouseClick(box, Qt::LeftButton);
        window->showMotionPlot();
        startAgainst(simulator->localPort());
        return simulator;
    }

private Q_SLOTS:
    void init() { QVERIFY(openWindow(Showing::Active)); }
    void cleanup() { closeWindow(); }

    void opensOnceFromShortcutOrAnyReportBox_data() {
        QTest::addColumn<int>("box"); // 0: Ctrl+P; 1..4: that report box's context menu
        QTest::newRow("Ctrl+P") << 0;
        for (int box = 1; box <= 4; ++box)
            QTest::newRow(qPrintable(QStringLiteral("menu of report box %1").arg(box))) << box;
    }

    void opensOnceFromShortcutOrAnyReportBox() {
        QFETCH(int, box);
        const auto open = [&] {
            if (box == 0) {
                QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
                return;
            }
            QMenu* menu = openReportMenu(form->textEdits[static_cast<std::size_t>(box - 1)]);
            QVERIFY(menu != nullptr);
            auto* action = menu->findChild<QAction*>(QStringLiteral("motionPlotAction"));
            QVERIFY(action != nullptr);
            QCOMPARE(action->text(), QStringLiteral("Motion plot\u2026"));
            QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
            action->trigger();
            menu->close();
        };
        open();
        QTRY_VERIFY(shownPlot() != nullptr);
        MotionPlotWindow* plot = shownPlot();
        QCOMPARE(plot->windowTitle(), QStringLiteral("Motion plot"));
        QVERIFY(plot->isWindow());
        QCOMPARE(plot->windowModality(), Qt::NonModal);
        plot->close();
        QVERIFY(!plot->isVisible());
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        open();
        QTRY_VERIFY(shownPlot() == plot);
        QCOMPARE(window->findChildren<MotionPlotWindow*>().size(), 1);
    }

    void serverFaultLeavesItsMarks_data() {
        QTest::addColumn<int>("fault"); // FaultKind, on `slot` only
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("mark"); // PlotMarkKind expected there
        QTest::newRow("drop on slot 1: loss marks")
            << int(FaultKind::Drop) << 0.05 << 1 << int(PlotMarkKind::Loss);
        QTest::newRow("counter restart on slot 2: restart marks")
            << int(FaultKind::CounterRestart) << 700.0 << 2 << int(PlotMarkKind::Restart);
    }

    void serverFaultLeavesItsMarks() {
        QFETCH(int, fault);
        QFETCH(double, value);
        QFETCH(int, slot);
        QFETCH(int, mark);
        const auto simulator =
            watchSimulator({FaultSpec{static_cast<FaultKind>(fault), value, std::uint8_t(slot)}});
        QTRY_VERIFY(shownPlot() != nullptr);
        MotionPlotWindow* plot = shownPlot();
        const auto kind = static_cast<PlotMarkKind>(mark);
        QTRY_VERIFY_WITH_TIMEOUT(markCount(plot->shownView(), std::size_t(slot), kind) > 0, 30000);
        const PlotView view = plot->shownView();
        for (std::size_t other = 0; other < kSlotCount; ++other) {
            QVERIFY2(sampleCount(view, other) > 0, qPrintable(QString::number(other)));
            if (other != std::size_t(slot))
                QVERIFY2(markCount(view, other, PlotMarkKind::Loss) +
                                 markCount(view, other, PlotMarkKind::Restart) ==
                             0,
                         qPrintable(QString::number(other)));
        }
        // The marks sit where the fault's slot had reports, inside the view.
        for (const PlotMark& m : view.marks)
            QVERIFY(m.time >= view.from && m.time <= view.to);
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    void cleanStreamLeavesNoMarks() {
        const auto simulator = watchSimulator({});
        QTRY_VERIFY(shownPlot() != nullptr);
        MotionPlotWindow* plot = shownPlot();
        QTRY_VERIFY_WITH_TIMEOUT(sampleCount(plot->shownView(), 0) > 200, 30000);
        QVERIFY(plot->shownView().marks.empty());
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    // Paused, the view stays put while the rings record on; Resume jumps to the live stream.
    // The slot choice narrows the view; both exports write what is shown.
    void pauseKeepsRecordingAndExportsWriteWhatIsShown() {
        const auto simulator = watchSimulator({});
        QTRY_VERIFY(shownPlot() != nullptr);
        MotionPlotWindow* plot = shownPlot();
        auto* slotBox = plot->findChild<QComboBox*>(QStringLiteral("slotBox"));
        auto* spanBox = plot->findChild<QSpinBox*>(QStringLiteral("spanBox"));
        auto* pause = plot->findChild<QPushButton*>(QStringLiteral("pauseButton"));
        QVERIFY(slotBox != nullptr && spanBox != nullptr && pause != nullptr);
        QCOMPARE(spanBox->minimum(), 2);
        QCOMPARE(spanBox->maximum(), 30);
        slotBox->setCurrentIndex(1); // slot 0
        QCOMPARE(plot->shownView().slots.size(), std::size_t{1});
        QCOMPARE(plot->shownView().slots.front().slot, 0);
        QTRY_VERIFY_WITH_TIMEOUT(sampleCount(plot->shownView(), 0) > 100, 30000);

        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(plot->plot().paused());
        QCOMPARE(pause->text(), QStringLiteral("Resume"));
        const std::vector<std::int64_t> held = arrivals(plot->shownView());
        const std::size_t recorded = plot->plot().recording(0).size();
        QTRY_VERIFY_WITH_TIMEOUT(plot->plot().recording(0).size() > recorded + 100, 30000);
        QCOMPARE(arrivals(plot->shownView()), held);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QString error;
        const QString csvPath = folder.filePath(QStringLiteral("plot.csv"));
        QVERIFY2(plot->exportCsv(csvPath, &error), qPrintable(error));
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray written = csv.readAll();
        QCOMPARE(written, QByteArray::fromStdString(plotCsv(plot->shownView())));
        QCOMPARE(static_cast<std::size_t>(written.count('\n')), held.size() + 1);
        QVERIFY(
            written.startsWith("slot,time (s),packet_number,motion_timestamp (us),accel_x (g)"));
        const QString pngPath = folder.filePath(QStringLiteral("plot.png"));
        QVERIFY2(plot->exportPng(pngPath, &error), qPrintable(error));
        const QImage picture(pngPath);
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() > 300 && picture.height() > 300);
        // A folder that is not there is refused with the reason.
        QVERIFY(!plot->exportCsv(folder.filePath(QStringLiteral("missing/plot.csv")), &error));
        QVERIFY(!error.isEmpty());

        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(!plot->plot().paused());
        QTRY_VERIFY(plot->shownView().to > linkClockNow() - 1'000'000);
        QVERIFY(arrivals(plot->shownView()).back() > held.back());
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }
};

QTEST_MAIN(MotionPlotWindowTest)
#include "MotionPlotWindowTest.moc"
