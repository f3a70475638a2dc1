// The "What these lines mean" window on a real main window: opened by F1 and from every report
// box's context menu, non-modal and single, showing every legend entry and what clicking a
// preview does. With NEM_WINDOW_SHOTS set to a folder, legendShot saves the window there as
// legend.png (run it alone under Xvfb with QT_QPA_PLATFORM=xcb for real pixels).

#include "ReportLegendWindow.h"
#include "ReportLegend.h"
#include "VarnelWindow.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

using namespace nem;

class ReportLegendWindowTest : public WindowFixture {
    Q_OBJECT

private:
    ReportLegendWindow* shownLegend() const {
        const QList<ReportLegendWindow*> found = window->findChildren<ReportLegendWindow*>();
        return found.size() == 1 && found.front()->isVisible() ? found.front() : nullptr;
    }
    static bool shooting() { return !qEnvironmentVariable("NEM_WINDOW_SHOTS").isEmpty(); }

private Q_SLOTS:
    // An X server without a window manager activates no window; the picture needs none.
    void init() { QVERIFY(openWindow(shooting() ? Showing::Exposed : Showing::Active)); }
    void cleanup() { closeWindow(); }

    void opensOnceFromF1OrAnyReportBox_data() {
        QTest::addColumn<int>("box"); // 0: F1; 1..4: that report box's context menu
        QTest::newRow("F1") << 0;
        for (int box = 1; box <= 4; ++box)
            QTest::newRow(qPrintable(QStringLiteral("menu of report box %1").arg(box))) << box;
    }

    void opensOnceFromF1OrAnyReportBox() {
        QFETCH(int, box);
        const auto open = [&] {
            if (box == 0) {
                QTest::keyClick(window.get(), Qt::Key_F1);
                return;
            }
            QMenu* menu = openReportMenu(form->textEdits[static_cast<std::size_t>(box - 1)]);
            QVERIFY(menu != nullptr);
            auto* action = menu->findChild<QAction*>(QStringLiteral("reportLegendAction"));
            QVERIFY(action != nullptr);
            QCOMPARE(action->text(), QStringLiteral("What these lines mean\u2026"));
            QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F1));
            action->trigger();
            menu->close();
        };
        open();
        QTRY_VERIFY(shownLegend() != nullptr);
        ReportLegendWindow* legend = shownLegend();
        QCOMPARE(legend->windowTitle(), QStringLiteral("What these lines mean"));
        QVERIFY(!legend->isModal());
        // Asked again, the same window comes back.
        legend->hide();
        open();
        QTRY_VERIFY(shownLegend() == legend);
    }

    void showsEveryEntryAndWhatAPreviewClickDoes() {
        window->showReportLegend();
        QTRY_VERIFY(shownLegend() != nullptr);
        auto* table = shownLegend()->findChild<QTableWidget*>(QStringLiteral("legendTable"));
        QVERIFY(table != nullptr);
        const std::span<const ReportLegendEntry> legend = reportLegend();
        QCOMPARE(table->rowCount(), static_cast<int>(legend.size()));
        for (int row = 0; row < table->rowCount(); ++row) {
            const ReportLegendEntry& entry = legend[static_cast<std::size_t>(row)];
            QCOMPARE(
                table->item(row, ReportLegendWindow::LabelColumn)->text().trimmed(),
                QString::fromUtf8(entry.label.data(), static_cast<qsizetype>(entry.label.size())));
            QCOMPARE(
                table->item(row, ReportLegendWindow::UnitColumn)->text(),
                QString::fromUtf8(entry.unit.data(), static_cast<qsizetype>(entry.unit.size())));
        }
        const auto* note = shownLegend()->findChild<QLabel*>(QStringLiteral("previewClickNote"));
        QVERIFY(note != nullptr);
        QVERIFY(note->text().contains(QStringLiteral("Clicking a slot's 3D preview switches")));
    }

    void legendShot() {
        if (!shooting())
            QSKIP("NEM_WINDOW_SHOTS names no folder for the picture");
        window->showReportLegend();
        QTRY_VERIFY(shownLegend() != nullptr);
        QTest::qWait(400);
        ReportLegendWindow* legend = shownLegend();
        const QPixmap pixels = legend->screen()->grabWindow(legend->winId());
        QVERIFY(
            pixels.save(qEnvironmentVariable("NEM_WINDOW_SHOTS") + QStringLiteral("/legend.png")));
    }
};

QTEST_MAIN(ReportLegendWindowTest)
#include "ReportLegendWindowTest.moc"
