// The "Motion axes" window on the offscreen platform: opened per slot from each report box's
// context menu and by Ctrl+M, fed only its own slot's reports; walked through the guide by a
// generated controller with a person's pace and real sensors' noise, step by step to a verdict
// that names the server's mistake, copyable as text; started again and stepped back; and input
// that cannot give a verdict (nothing at all, NaN values, another controller, silence) said in
// words instead.

#include "MotionAxesWindow.h"
#include "ChildProcess.h"
#include "GuidedSessionGenerator.h"
#include "ReportAxisSample.h"
#include "VarnelWindow.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <memory>

using namespace nem;

using namespace std::chrono_literals;

namespace {

// The window's parts, found by the names it gives them.
struct AxesParts {
    explicit AxesParts(MotionAxesWindow* w)
        : picture(w->findChild<QLabel*>(QStringLiteral("posePicture"))),
          step(w->findChild<QLabel*>(QStringLiteral("stepLabel"))),
          instruction(w->findChild<QLabel*>(QStringLiteral("instructionLabel"))),
          status(w->findChild<QLabel*>(QStringLiteral("statusLabel"))),
          progress(w->findChild<QProgressBar*>(QStringLiteral("progressBar"))),
          repeat(w->findChild<QPushButton*>(QStringLiteral("repeatStepButton"))),
          startAgain(w->findChild<QPushButton*>(QStringLiteral("startAgainButton"))),
          verdict(w->findChild<QWidget*>(QStringLiteral("verdictPart"))),
          outcome(w->findChild<QLabel*>(QStringLiteral("outcomeLabel"))),
          table(w->findChild<QTableWidget*>(QStringLiteral("verdictTable"))),
          findings(w->findChild<QPlainTextEdit*>(QStringLiteral("findingsText"))),
          copy(w->findChild<QPushButton*>(QStringLiteral("copyButton"))) {}
    bool complete() const {
        return picture && step && instruction && status && progress && repeat && startAgain &&
               verdict && outcome && table && findings && copy;
    }
    // The fields of the verdict table's rows marked WRONG.
    QStringList wrongFields() const {
        QStringList fields;
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, MotionAxesWindow::ResultColumn)->text() == QStringLiteral("WRONG"))
                fields << table->item(row, MotionAxesWindow::FieldColumn)->text();
        return fields;
    }
    QLabel* picture;
    QLabel* step;
    QLabel* instruction;
    QLabel* status;
    QProgressBar* progress;
    QPushButton* repeat;
    QPushButton* startAgain;
    QWidget* verdict;
    QLabel* outcome;
    QTableWidget* table;
    QPlainTextEdit* findings;
    QPushButton* copy;
};

// What the window showed while a session was fed to it.
struct Walk {
    QStringList steps;      // each step line, once, in the order shown
    QList<QImage> pictures; // the pose picture shown with each of them
    QList<int> progress;    // the progress bar when each of them was first shown
};

// A slot's controller performing the guide: the generator's reports as the main window hands
// them over, a quarter of a second at a time, with the window refreshed after each batch as its
// own timer would.
class GuidedController {
public:
    explicit GuidedController(const GuidedSessionOptions& options, std::uint8_t slot_ = 0)
        : generator(options), slot(slot_) {}

    // Feeds until `done` holds after a batch or `seconds` of reports went in.
    // `alter`, when given, changes each report before it goes in; `alterReport` changes the
    // protocol report made of it, for what a sample cannot say.
    Walk perform(MotionAxesWindow& window, double seconds, const std::function<bool()>& done,
                 const std::function<void(AxisSample&)>& alter = {},
                 const std::function<void(const AxisSample&, PadReportData&)>& alterReport = {}) {
        AxesParts parts(&window);
        Walk walk;
        for (double fed = 0.0; fed < seconds && !done(); fed += 0.25) {
            for (AxisSample& sample : generator.generate(0.25)) {
                if (alter)
                    alter(sample);
                PadReportData report = reportOf(sample, slot, ++packetNumber);
                if (alterReport)
                    alterReport(sample, report);
                window.addReport(report, sample.arrivalSeconds);
            }
            window.refresh();
            if (walk.steps.isEmpty() || walk.steps.back() != parts.step->text()) {
                walk.steps << parts.step->text();
                walk.pictures << parts.picture->pixmap().toImage();
                walk.progress << parts.progress->value();
            }
        }
        return walk;
    }

    double passSeconds() const { return generator.passSeconds(); }

private:
    GuidedSessionGenerator generator;
    std::uint8_t slot;
    std::uint32_t packetNumber = 0;
};

GuidedSessionOptions sessionOptions() {
    GuidedSessionOptions options;
    options.seed = 17;
    options.reportRate = 100.0; // enough for the guide, light on a sanitizer build
    return options;
}

QStringList expectedSteps() {
    return {QStringLiteral("Step 1 of 7 (flat)"),
            QStringLiteral("Step 2 of 7 (front-up)"),
            QStringLiteral("Step 3 of 7 (flat-from-front)"),
            QStringLiteral("Step 4 of 7 (left-side)"),
            QStringLiteral("Step 5 of 7 (flat-from-side)"),
            QStringLiteral("Step 6 of 7 (turn-left)"),
            QStringLiteral("Step 7 of 7 (turn-right)"),
            QStringLiteral("Done: all 7 steps")};
}

bool hasDrawing(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                return true;
    return false;
}

} // namespace

class MotionAxesWindowTest : public WindowFixture {
    Q_OBJECT

private:
    QList<MotionAxesWindow*> axesWindows() const {
        return window->findChildren<MotionAxesWindow*>();
    }
    // The slot's window, when it is the only one shown.
    MotionAxesWindow* shownAxesWindow(std::size_t slot) const {
        MotionAxesWindow* shown = nullptr;
        for (MotionAxesWindow* axes : axesWindows()) {
            if (!axes->isVisible())
                continue;
            if (shown != nullptr || axes->slot() != slot)
                return nullptr;
            shown = axes;
        }
        return shown;
    }
    MotionAxesWindow* openAxes(std::size_t slot) {
        window->showMotionAxes(slot);
        MotionAxesWindow* axes = shownAxesWindow(slot);
        return axes;
    }

private Q_SLOTS:
    void init() { QVERIFY(openWindow(Showing::Active)); }
    void cleanup() { closeWindow(); }

    // --- opening ------------------------------------------------------------------------------

    void opensForTheRightSlot_data() {
        QTest::addColumn<QString>("how");  // "menu", "keys"
        QTest::addColumn<int>("focusBox"); // report box with the focus, 0: none
        QTest::addColumn<int>("ticked");   // data box ticked beforehand, 0: none
        QTest::addColumn<int>("slot");     // the window expected, 0-based
        for (int box = 1; box <= 4; ++box)
            QTest::newRow(qPrintable(QStringLiteral("menu of report box %1").arg(box)))
                << QStringLiteral("menu") << box << 0 << box - 1;
        for (int box = 1; box <= 4; ++box)
            QTest::newRow(qPrintable(QStringLiteral("Ctrl+M in report box %1").arg(box)))
                << QStringLiteral("keys") << box << 1 << box - 1;
        QTest::newRow("Ctrl+M, no box focused: the first slot requested")
            << QStringLiteral("keys") << 0 << 3 << 2;
        QTest::newRow("Ctrl+M, no box focused, none requested: slot 0")
            << QStringLiteral("keys") << 0 << 0 << 0;
    }

    void opensForTheRightSlot() {
        QFETCH(QString, how);
        QFETCH(int, focusBox);
        QFETCH(int, ticked);
        QFETCH(int, slot);
        if (ticked > 0)
            QTest::mouseClick(form->dataPorts[static_cast<std::size_t>(ticked - 1)],
                              Qt::LeftButton);
        const auto open = [&] {
            if (focusBox > 0) {
                QPlainTextEdit* edit = form->textEdits[static_cast<std::size_t>(focusBox - 1)];
                edit->setFocus();
                QTRY_VERIFY(edit->hasFocus());
            } else {
                form->portSpinBox->setFocus();
                QTRY_VERIFY(form->portSpinBox->hasFocus());
            }
            if (how == QStringLiteral("keys")) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::ControlModifier);
                return;
            }
            QMenu* menu = openReportMenu(form->textEdits[static_cast<std::size_t>(focusBox - 1)]);
            QVERIFY(menu != nullptr);
            auto* action = menu->findChild<QAction*>(QStringLiteral("motionAxesAction"));
            QVERIFY(action != nullptr);
            QCOMPARE(action->text(), QStringLiteral("Check motion axes\u2026"));
            QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
            // Beside the health window's entry.
            const QList<QAction*> actions = menu->actions();
            const qsizetype at = actions.indexOf(action);
            QVERIFY(at >= 0 && at + 1 < actions.size());
            QCOMPARE(actions[at + 1]->objectName(), QStringLiteral("linkHealthAction"));
            action->trigger();
            menu->close();
        };

        open();
        if (QTest::currentTestFailed())
            return;
        const auto expectedSlot = static_cast<std::size_t>(slot);
        QTRY_VERIFY(shownAxesWindow(expectedSlot) != nullptr);
        MotionAxesWindow* axes = shownAxesWindow(expectedSlot);
        // Named by the protocol's slot number, not the form's box number.
        QCOMPARE(axes->windowTitle(), QStringLiteral("Motion axes: slot %1").arg(slot));
        QVERIFY(axes->isWindow());
        QCOMPARE(axes->windowModality(), Qt::NonModal);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The main window still takes input while it is open.
        const bool infoTicked = form->infoPorts[3]->isChecked();
        QTest::mouseClick(form->infoPorts[3], Qt::LeftButton);
        QCOMPARE(form->infoPorts[3]->isChecked(), !infoTicked);

        // Closed and asked for again: the same window comes back, not a second one.
        axes->close();
        QVERIFY(!axes->isVisible());
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        open();
        QTRY_VERIFY(shownAxesWindow(expectedSlot) == axes);
        QCOMPARE(axesWindows().size(), 1);
    }

    // The main window hands each slot's window that slot's reports, and only while it is shown.
    void takesItsOwnSlotsReportsWhileShown() {
        MotionAxesWindow* second = openAxes(1);
        QVERIFY(second != nullptr);
        for (int i = 0; i < 5; ++i)
            window->onPadDataArrived(turningReport(0, DeviceModel::DS4, i));
        for (int i = 0; i < 3; ++i)
            window->onPadDataArrived(turningReport(1, DeviceModel::DS4, i));
        QCOMPARE(second->guide().evidence().reportCount, std::size_t{3});

        second->close();
        window->onPadDataArrived(turningReport(1, DeviceModel::DS4, 3));
        QCOMPARE(second->guide().evidence().reportCount, std::size_t{3});
        // Shown again, an unfinished guide starts over: what came meanwhile was not seen.
        window->showMotionAxes(1);
        QCOMPARE(second->guide().evidence().reportCount, std::size_t{0});
        QCOMPARE(AxesParts(second).step->text(), QStringLiteral("Step 1 of 7 (flat)"));
    }

    // --- the guide and its verdict ------------------------------------------------------------

    void guideWalksToAVerdictNamingTheMistake_data() {
        QTest::addColumn<QString>("gyroAxes");
        QTest::addColumn<QString>("accelAxes");
        QTest::addColumn<double>("gyroScale");
        QTest::addColumn<QString>("timestampUnit");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("finding"); // a line of the findings
        QTest::addColumn<QStringList>("wrongFields");
        const QString us = QStringLiteral("us");
        QTest::newRow("right server: all axes right")
            << QStringLiteral("pitch,yaw,roll") << QStringLiteral("x,y,z") << 1.0 << us
            << QStringLiteral("Verdict: all axes right") << QStringLiteral("all axes right")
            << QStringList{};
        QTest::newRow("gyro yaw and roll swapped")
            << QStringLiteral("pitch,roll,yaw") << QStringLiteral("x,y,z") << 1.0 << us
            << QStringLiteral("Verdict: findings")
            << QStringLiteral("gyro yaw and roll are swapped")
            << QStringList{QStringLiteral("gyro yaw"), QStringLiteral("gyro roll")};
        QTest::newRow("accel Z inverted")
            << QStringLiteral("pitch,yaw,roll") << QStringLiteral("x,y,-z") << 1.0 << us
            << QStringLiteral("Verdict: findings") << QStringLiteral("accel Z has the wrong sign")
            << QStringList{QStringLiteral("accel Z")};
        QTest::newRow("gyro sent in radians per second")
            << QStringLiteral("pitch,yaw,roll") << QStringLiteral("x,y,z") << 1.0 / 57.2958 << us
            << QStringLiteral("Verdict: findings")
            << QStringLiteral("gyro reads 57.3 times too little: radians per second sent as "
                              "degrees per second?")
            << QStringList{QStringLiteral("gyro scale")};
        QTest::newRow("timestamps in milliseconds")
            << QStringLiteral("pitch,yaw,roll") << QStringLiteral("x,y,z") << 1.0
            << QStringLiteral("ms") << QStringLiteral("Verdict: findings")
            << QStringLiteral("timestamps count milliseconds; microseconds expected")
            << QStringList{QStringLiteral("timestamps")};
    }

    void guideWalksToAVerdictNamingTheMistake() {
        QFETCH(QString, gyroAxes);
        QFETCH(QString, accelAxes);
        QFETCH(double, gyroScale);
        QFETCH(QString, timestampUnit);
        QFETCH(QString, outcome);
        QFETCH(QString, finding);
        QFETCH(QStringList, wrongFields);
        GuidedSessionOptions options = sessionOptions();
        options.gyroAxes = *SignedPermutation::parse(gyroAxes.toStdString(), AxisKind::Gyro);
        options.accelAxes = *SignedPermutation::parse(accelAxes.toStdString(), AxisKind::Accel);
        options.gyroScale = gyroScale;
        options.timestampUnit = *parseTimestampUnit(timestampUnit.toStdString());
        GuidedController controller(options);

        MotionAxesWindow* axes = openAxes(0);
        QVERIFY(axes != nullptr);
        const AxesParts parts(axes);
        QVERIFY(parts.complete());
        QVERIFY(!parts.verdict->isVisible());
        QVERIFY2(!parts.repeat->isEnabled(), "nothing to repeat before the first step is done");

        const Walk walk = controller.perform(*axes, 1.5 * controller.passSeconds(),
                                             [&] { return parts.verdict->isVisible(); });
        // Every step in order, each shown until the data completed it, and then the verdict.
        QCOMPARE(walk.steps, expectedSteps());
        for (qsizetype i = 1; i < walk.progress.size(); ++i)
            QVERIFY2(walk.progress[i] > walk.progress[i - 1], qPrintable(walk.steps[i]));
        QCOMPARE(parts.progress->value(), parts.progress->maximum());
        QVERIFY(parts.verdict->isVisible());
        // Each step's picture shows its pose as the preview draws it: the tilts and the turn
        // differ from lying flat, and the steps back to flat show flat again.
        for (const QImage& picture : walk.pictures)
            QVERIFY(hasDrawing(picture));
        QVERIFY(walk.pictures[1] != walk.pictures[0]); // front up
        QVERIFY(walk.pictures[3] != walk.pictures[0]); // on its left side
        QVERIFY(walk.pictures[3] != walk.pictures[1]);
        QVERIFY(walk.pictures[5] != walk.pictures[0]); // turned left
        QCOMPARE(walk.pictures[2], walk.pictures[0]);
        QCOMPARE(walk.pictures[4], walk.pictures[0]);

        QCOMPARE(parts.outcome->text(), outcome);
        QCOMPARE(parts.wrongFields(), wrongFields);
        // Expected and actual in every row; judged rows agree with themselves.
        QVERIFY(parts.table->rowCount() >= 8);
        for (int row = 0; row < parts.table->rowCount(); ++row) {
            const QString expected =
                parts.table->item(row, MotionAxesWindow::ExpectedColumn)->text();
            const QString actual = parts.table->item(row, MotionAxesWindow::ActualColumn)->text();
            const QString result = parts.table->item(row, MotionAxesWindow::ResultColumn)->text();
            QVERIFY(!expected.isEmpty() && !actual.isEmpty());
            if (result == QStringLiteral("WRONG"))
                QVERIFY2(expected != actual, qPrintable(expected));
        }
        const QStringList findings = parts.findings->toPlainText().split(QLatin1Char('\n'));
        QVERIFY2(findings.contains(finding), qPrintable(parts.findings->toPlainText()));
        QVERIFY(parts.findings->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

        // Copy puts the whole verdict on the clipboard as plain text: the table's rows with
        // expected and actual, and the findings.
        QApplication::clipboard()->clear();
        QTest::mouseClick(parts.copy, Qt::LeftButton);
        const QString copied = QApplication::clipboard()->text();
        QCOMPARE(copied, axes->verdictText());
        QVERIFY(copied.startsWith(QStringLiteral("Motion axes: ")));
        QVERIFY2(copied.split(QLatin1Char('\n')).contains(finding), qPrintable(copied));
        for (const QString& field : wrongFields) {
            bool rowFound = false;
            for (const QString& line : copied.split(QLatin1Char('\n')))
                rowFound = rowFound || (line.startsWith(field + QLatin1Char(' ')) &&
                                        line.endsWith(QStringLiteral("WRONG")));
            QVERIFY2(rowFound, qPrintable(field));
        }
    }

    void startAgainAndRepeatStep() {
        GuidedController controller(sessionOptions());
        MotionAxesWindow* axes = openAxes(0);
        QVERIFY(axes != nullptr);
        const AxesParts parts(axes);

        // Into step 3, then one step back: the front-up step is current again.
        controller.perform(*axes, controller.passSeconds(),
                           [&] { return axes->guide().stepIndex() == 2; });
        QCOMPARE(parts.step->text(), QStringLiteral("Step 3 of 7 (flat-from-front)"));
        QVERIFY(parts.repeat->isEnabled());
        const int progressBefore = parts.progress->value();
        QTest::mouseClick(parts.repeat, Qt::LeftButton);
        QCOMPARE(parts.step->text(), QStringLiteral("Step 2 of 7 (front-up)"));
        QVERIFY(parts.progress->value() < progressBefore);
        QVERIFY(parts.status->text().startsWith(QStringLiteral("again: put it back lying flat")));

        // Start again from anywhere: the first step, no verdict, nothing gathered.
        controller.perform(*axes, 2.0 * controller.passSeconds(),
                           [&] { return parts.verdict->isVisible(); });
        QVERIFY(parts.verdict->isVisible());
        QTest::mouseClick(parts.startAgain, Qt::LeftButton);
        QCOMPARE(parts.step->text(), QStringLiteral("Step 1 of 7 (flat)"));
        QCOMPARE(parts.progress->value(), 0);
        QVERIFY(!parts.verdict->isVisible());
        QVERIFY(!parts.repeat->isEnabled());
        QVERIFY(axes->verdictText().isEmpty());
        QCOMPARE(axes->guide().evidence().reportCount, std::size_t{0});

        // And the next pass gets its own verdict.
        const Walk walk = controller.perform(*axes, 1.5 * controller.passSeconds(),
                                             [&] { return parts.verdict->isVisible(); });
        QCOMPARE(walk.steps, expectedSteps());
        QCOMPARE(parts.outcome->text(), QStringLiteral("Verdict: all axes right"));
    }

    // --- its size and layout -------------------------------------------------------------------

    // Whatever the guide shows, the window keeps its size and every control its place: statuses
    // of one line and of several, a note added below one, a stop, a verdict with findings or
    // none.
    void keepsItsSizeAndLayoutThroughTheGuide_data() {
        QTest::addColumn<int>("kind"); // 0 right, 1 NaN values, 2 another controller, 3 swapped
        QTest::newRow("right server: steps, then the verdict") << 0;
        QTest::newRow("NaN values: a note below the status, then no verdict") << 1;
        QTest::newRow("another controller: stopped, then no verdict") << 2;
        QTest::newRow("gyro yaw and roll swapped: a verdict with findings") << 3;
    }

    void keepsItsSizeAndLayoutThroughTheGuide() {
        QFETCH(int, kind);
        GuidedSessionOptions options = sessionOptions();
        if (kind == 3)
            options.gyroAxes = *SignedPermutation::parse("pitch,roll,yaw", AxisKind::Gyro);
        GuidedController controller(options);
        MotionAxesWindow* axes = openAxes(0);
        QVERIFY(axes != nullptr);
        const AxesParts parts(axes);
        // Where the window and its controls are, once every layout request was handled.
        const auto layoutNow = [&] {
            QCoreApplication::processEvents();
            QStringList places{
                QStringLiteral("window %1x%2").arg(axes->width()).arg(axes->height())};
            for (QWidget* part :
                 {static_cast<QWidget*>(parts.repeat), static_cast<QWidget*>(parts.startAgain),
                  static_cast<QWidget*>(parts.progress), static_cast<QWidget*>(parts.status),
                  static_cast<QWidget*>(parts.instruction), static_cast<QWidget*>(parts.picture)}) {
                const QRect place(part->mapTo(axes, QPoint(0, 0)), part->size());
                places << QStringLiteral("%1 %2,%3 %4x%5")
                              .arg(part->objectName())
                              .arg(place.x())
                              .arg(place.y())
                              .arg(place.width())
                              .arg(place.height());
            }
            return places;
        };
        const QStringList first = layoutNow();
        int count = 0;
        const auto spoil = [&](AxisSample& sample) {
            ++count;
            if (kind == 1 && count % 50 == 0)
                sample.gyro[1] = std::numeric_limits<float>::quiet_NaN();
            if (kind == 2 && sample.arrivalSeconds >= 20.0)
                sample.mac = std::array<std::uint8_t, 6>{0x02, 0, 0, 0, 0, 0x01};
        };
        QString moved; // the first state in which something moved, and what
        qsizetype mostStatusLines = 0;
        const auto stateHoldsTheLayout = [&] {
            const QStringList now = layoutNow();
            const QFontMetrics metrics(parts.status->font());
            const QRect drawn = metrics.boundingRect(parts.status->contentsRect(), Qt::TextWordWrap,
                                                     parts.status->text());
            mostStatusLines =
                std::max(mostStatusLines, qsizetype{drawn.height() / metrics.lineSpacing()});
            if (moved.isEmpty() && now != first)
                moved = QStringLiteral("at \"%1\" / \"%2\": %3 instead of %4")
                            .arg(parts.step->text(), parts.status->text(),
                                 now.join(QStringLiteral("; ")), first.join(QStringLiteral("; ")));
            return parts.verdict->isVisible();
        };
        controller.perform(*axes, 1.5 * controller.passSeconds(), stateHoldsTheLayout, spoil);
        QVERIFY(parts.verdict->isVisible());
        stateHoldsTheLayout();
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
        QVERIFY2(mostStatusLines >= 2, "no status of the walk took more than one line");
        QVERIFY(parts.copy->isVisible());
        QVERIFY(parts.findings->isVisible());
    }

    // --- input that gives no verdict ----------------------------------------------------------

    void waitingForReportsSaysWhatToDo() {
        MotionAxesWindow* axes = openAxes(2);
        QVERIFY(axes != nullptr);
        const AxesParts parts(axes);
        QCOMPARE(parts.status->text(),
                 QStringLiteral("Waiting for reports from slot 2: tick box 3 under \"Request "
                                "data\" and press Start"));
        QCOMPARE(parts.step->text(), QStringLiteral("Step 1 of 7 (flat)"));
        QCOMPARE(parts.instruction->text(),
                 QStringLiteral("Lay the controller flat, face up, and hold it still"));
        QVERIFY(!parts.verdict->isVisible());
    }

    void untrustworthyInputGivesAMessageNotAVerdict_data() {
        QTest::addColumn<int>("kind");       // 0 NaN gyro yaw, 1 infinite accel X, 2 new MAC
        QTest::addColumn<QString>("step");   // the step line at the end
        QTest::addColumn<QString>("status"); // what the status line says meanwhile
        QTest::addColumn<QString>("finding");
        QTest::newRow("NaN gyro yaw in every 50th report")
            << 0 << QStringLiteral("Done: all 7 steps")
            << QStringLiteral("reports with NaN or infinite motion values left out: no verdict "
                              "can be given")
            << QStringLiteral("reports carried NaN or infinite motion values (gyroYaw in ");
        QTest::newRow("infinite accel X in every 50th report")
            << 1 << QStringLiteral("Done: all 7 steps")
            << QStringLiteral("reports with NaN or infinite motion values left out: no verdict "
                              "can be given")
            << QStringLiteral("reports carried NaN or infinite motion values (accelX in ");
        QTest::newRow("another controller from 20 s on")
            << 2 << QStringLiteral("Stopped at step")
            << QStringLiteral("another controller (a new MAC) appeared in the middle of the "
                              "guide: start the guide again")
            << QStringLiteral("another controller (a new MAC) appeared");
    }

    void untrustworthyInputGivesAMessageNotAVerdict() {
        QFETCH(int, kind);
        QFETCH(QString, step);
        QFETCH(QString, status);
        QFETCH(QString, finding);
        GuidedController controller(sessionOptions());
        MotionAxesWindow* axes = openAxes(0);
        QVERIFY(axes != nullptr);
        const AxesParts parts(axes);
        int count = 0;
        const auto spoil = [&](AxisSample& sample) {
            ++count;
            if (kind == 0 && count % 50 == 0)
                sample.gyro[1] = std::numeric_limits<float>::quiet_NaN();
            if (kind == 1 && count % 50 == 0)
                sample.accel[0] = std::numeric_limits<float>::infinity();
            if (kind == 2 && sample.arrivalSeconds >= 20.0)
                sample.mac = std::array<std::uint8_t, 6>{0x02, 0, 0, 0, 0, 0x01};
        };
        bool statusSeen = false;
        controller.perform(
            *axes, 1.5 * controller.passSeconds(),
            [&] {
                // Shown whole, or whole in the tooltip of the lines it was cut to.
                statusSeen = statusSeen || parts.status->text().contains(status) ||
                             parts.status->toolTip().contains(status);
                return parts.verdict->isVisible();
            },
            spoil);
        QVERIFY2(statusSeen, qPrintable(parts.status->text()));
        QVERIFY2(parts.step->text().startsWith(step), qPrintable(parts.step->text()));
        QVERIFY(parts.verdict->isVisible());
        QCOMPARE(parts.outcome->text(), QStringLiteral("No verdict"));
        QVERIFY(!parts.table->isVisible());
        QVERIFY2(parts.findings->toPlainText().contains(finding),
                 qPrintable(parts.findings->toPlainText()));
        QVERIFY(axes->verdictText().contains(finding));
    }

    // The guide takes a report's model for the gyroscopes it has: a yaw gyroscope only (DS3) or
    // all three (any other model). A change between those stops it; any other change of model
    // leaves the evidence as good as before.
    void modelChangeStopsTheGuideOnlyWhereTheGyroscopesDiffer_data() {
        QTest::addColumn<int>("before");   // the reports' model byte until 20 s
        QTest::addColumn<int>("after");    // and from then on
        QTest::addColumn<bool>("verdict"); // a verdict at the end, or the guide stopped
        const auto byte = [](DeviceModel model) { return static_cast<int>(model); };
        QTest::newRow("DS4 then generic: the same gyroscopes, a verdict")
            << byte(DeviceModel::DS4) << byte(DeviceModel::Generic) << true;
        QTest::newRow("DS4 then no model: taken for the same gyroscopes, a verdict")
            << byte(DeviceModel::DS4) << byte(DeviceModel::None) << true;
        QTest::newRow("no model then DS3: a yaw gyroscope only from then on, stopped")
            << byte(DeviceModel::None) << byte(DeviceModel::DS3) << false;
        QTest::newRow("DS4 then DS3: a yaw gyroscope only from then on, stopped")
            << byte(DeviceModel::DS4) << byte(DeviceModel::DS3) << false;
    }

    void modelChangeStopsTheGuideOnlyWhereTheGyroscopesDiffer() {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, verdict);
        GuidedController controller(sessionOptions());
        MotionAxesWindow* axes = openAxes(0);
        QVERIFY(axes != nullptr);
        const AxesParts parts(axes);
        const auto changeModel = [&](const AxisSample& sample, PadReportData& report) {
            report.deviceModel =
                static_cast<DeviceModel>(sample.arrivalSeconds < 20.0 ? before : after);
        };
        controller.perform(
            *axes, 1.5 * controller.passSeconds(), [&] { return parts.verdict->isVisible(); }, {},
            changeModel);
        QVERIFY(parts.verdict->isVisible());
        if (verdict) {
            QCOMPARE(parts.step->text(), QStringLiteral("Done: all 7 steps"));
            QCOMPARE(parts.outcome->text(), QStringLiteral("Verdict: all axes right"));
            return;
        }
        QVERIFY2(parts.step->text().startsWith(QStringLiteral("Stopped at step")),
                 qPrintable(parts.step->text()));
        QCOMPARE(parts.outcome->text(), QStringLiteral("No verdict"));
        QVERIFY2(parts.findings->toPlainText().contains(
                     QStringLiteral("the controller model changed in the middle of the guide")),
                 qPrintable(parts.findings->toPlainText()));
    }

    // End to end: the simulator program's guided controller, with its gyro's yaw and roll
    // swapped, through the socket, the client and the main window's report path, in real time.
    void namesTheSimulatorsFaultEndToEnd() {
        ChildProcess simulator({NEM_SIM_PATH, "--port", "0", "--motion", "0=guided", "--fault",
                                "gyro-axes=pitch,roll,yaw@0"});
        const std::optional<std::string> banner = simulator.readLine(30s);
        // Its standard error reads to the end only once it has stopped; QVERIFY2 would read it
        // even when the banner came, and wait for a simulator that runs on.
        if (!banner) {
            simulator.signal(SIGTERM);
            simulator.waitForExit(10s);
            QFAIL(("nem-sim did not start: " + simulator.errorOutput()).c_str());
        }
        const int port = std::stoi(banner->substr(banner->rfind(':') + 1));

        // Open before the data is requested: the simulator's controller begins the guide at the
        // subscription, and the window sees it from its first step.
        MotionAxesWindow* axes = openAxes(0);
        QVERIFY(axes != nullptr);
        const AxesParts parts(axes);
        QTest::mouseClick(form->dataPorts[0], Qt::LeftButton);
        form->portSpinBox->setValue(port);
        QTest::mouseClick(form->startButton, Qt::LeftButton);

        // One pass of the guide takes the simulator's controller about half a minute; the limit
        // leaves room for a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(parts.verdict->isVisible(), 240000);
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
        QCOMPARE(parts.step->text(), QStringLiteral("Done: all 7 steps"));
        QCOMPARE(parts.outcome->text(), QStringLiteral("Verdict: findings"));
        QCOMPARE(parts.wrongFields(),
                 (QStringList{QStringLiteral("gyro yaw"), QStringLiteral("gyro roll")}));
        QVERIFY2(axes->verdictText()
                     .split(QLatin1Char('\n'))
                     .contains(QStringLiteral("gyro yaw and roll are swapped")),
                 qPrintable(axes->verdictText()));
    }

    void silenceIsSaid() {
        GuidedController controller(sessionOptions());
        MotionAxesWindow* axes = openAxes(0);
        QVERIFY(axes != nullptr);
        const AxesParts parts(axes);
        controller.perform(*axes, 3.0, [] { return false; });
        QVERIFY(!parts.status->text().startsWith(QStringLiteral("No reports")));
        // The window's own refresh notices the reports stopped.
        QTRY_VERIFY_WITH_TIMEOUT(
            parts.status->text().startsWith(QStringLiteral("No reports from slot 0 for ")) &&
                parts.status->text().endsWith(QStringLiteral(" s: is the server still sending?")),
            10000);
        // Reports again: the guide's own words come back.
        controller.perform(*axes, 0.25, [] { return false; });
        QVERIFY(!parts.status->text().startsWith(QStringLiteral("No reports")));
    }
};

QTEST_MAIN(MotionAxesWindowTest)
#include "MotionAxesWindowTest.moc"
