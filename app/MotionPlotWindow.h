#pragma once
// The "Motion plot" window: accelerometer X, Y, Z and |a|, gyroscope pitch, yaw and roll, and the
// time between reports of one slot (0 to 3) or all, over the last 2 to 30 s, with marks where
// reports were lost or the server's counter started again. Pause keeps recording while the shown
// moment stays; what is shown exports as CSV or PNG. Non-modal; closing it only hides it, and it
// records only while shown.
//
// Threading: GUI thread only. The main window hands it each report where it feeds the slot's
// motion analysis; the link sampler is called on the GUI thread and must return at once.

#include "LinkStatistics.h"
#include "MotionPlot.h"
#include "PadRecords.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace nem {

class MotionPlotWidget;

class MotionPlotWindow : public QWidget {
    Q_OBJECT

public:
    // The client's statistics of the current run, whose loss and restart counts make the marks.
    using LinkSampler = std::function<LinkSnapshot()>;

    static constexpr int refreshInterval = 16; // milliseconds: the main window's report tick
    static constexpr int defaultSpan = 30;     // seconds: the longest look back

    // A top-level window owned by `parent`.
    MotionPlotWindow(LinkSampler sampler, QWidget* parent);

    // A report the main window handled, arrived at `arrival` (microseconds, linkClockNow's
    // clock); kept only while the window is shown.
    void addReport(const PadReportData& report, std::int64_t arrival) {
        if (isVisible())
            motionPlot.add(report, arrival);
    }
    const MotionPlot& plot() const { return motionPlot; }
    // What the plot shows at its latest paint.
    PlotView shownView() const;

    // Writes exactly the samples shown, or the plot as drawn; false with `error` saying why.
    bool exportCsv(const QString& path, QString* error) const;
    bool exportPng(const QString& path, QString* error) const;

    // Takes the client's latest counts and redraws; runs by itself while shown.
    void refresh();

public Q_SLOTS:
    // Freezes the shown moment while recording goes on, or goes back to live.
    void setPaused(bool paused);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void chooseSlots(int index);
    // Asks for a file and writes it; a failure is shown in a message box.
    void askAndExport(const QString& title, const QString& fileName, const QString& filter,
                      bool (MotionPlotWindow::*write)(const QString&, QString*) const);

    LinkSampler sampleLink;
    MotionPlot motionPlot;
    MotionPlotWidget* plotWidget = nullptr;
    QComboBox* slotBox = nullptr; // "All slots", then "Slot 0" to "Slot 3"
    QSpinBox* spanBox = nullptr;  // seconds
    QPushButton* pauseButton = nullptr;
    QLabel* legend = nullptr; // the slots' colours
    QTimer* refreshTimer = nullptr;
};

} // namespace nem
