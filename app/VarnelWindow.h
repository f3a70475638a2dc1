#pragma once
// The program's one window: the client controls, the port-information and MAC lists, the
// touchpad canvas and, per controller slot, a text report with a 3D preview beside it.
//
// Threading: everything here lives on the GUI thread. The client's I/O thread only runs the two
// callbacks. Port information is copied and emitted as reportInfoArrived, connected queued to
// onPadInfoArrived. A report is copied into reportRing, a bounded single-producer ring that the
// report timer drains in arrival order at the start of each tick; a report that finds the ring
// full is dropped and counted for its slot, so a GUI thread that falls behind costs neither
// memory nor responsiveness.

#include "LinkStatusLine.h"
#include "MotionState.h"
#include "PadMetaTypes.h"
#include "PadRecords.h"
#include "PresentLatency.h"
#include "ReportRing.h"
#include "TouchTracker.h"
#include "TriangleRenderWidget.h" // complete for the meta-object of previewWidgetClicked
#include "ui_VarnelWindow.h"

#include <QMainWindow>
#include <QRgb>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class QListWidgetItem;
class QPlainTextEdit;
class QPoint;
class QTimer;

namespace nem {

class PcapRecorder;

class DatagramObserver;
class GlobalD3DDevice;
class LinkHealthWindow;
class LinkStatusLabel;
class ReportLegendWindow;
class MotionAxesWindow;
class MotionPlotWindow;
class PadClient;
struct LinkHealthSample;

class VarnelWindow : public QMainWindow, private Ui::MainWindow {
    Q_OBJECT

public:
    explicit VarnelWindow(QWidget* parent = nullptr);
    ~VarnelWindow() override;

    // Application settings the window relies on; call before the QApplication is created. Each
    // preview is a native window, and without them every sibling of a preview would become one
    // as well.
    static void setApplicationAttributes();

Q_SIGNALS:
    void reportInfoArrived(PadPortInfo portInfo);
    // Emitted on the client's I/O thread for each report that entered the report ring, after it
    // did, in arrival order: the reports the window will handle. The window itself does not
    // connect to it; a direct connection observes the hand-over.
    void reportDataArrived(PadReportData padData);
    void makeTouchpadDot(QRgb color, float x, float y);

public:
    // Switches the slot's text report between its raw view and its statistics view; the change
    // shows on the next tick. A slot beyond the four is ignored.
    void toggleMotionStats(std::size_t slot);
    // Per slot 0..3, and one entry for any higher slot: reports the client handed to the window,
    // those dropped because the ring was full, and those handled. Safe from any thread.
    ReportRing::Counts viewerCounts() const { return reportRing.counts(); }
    // What the "Link health" window shows: the client's statistics of the current run, the
    // reports this window dropped since the last Start and each slot's latest port information.
    LinkHealthSample linkHealthSample() const;
    // What the status line below the form says the server answers, at this moment.
    LinkStatusInput linkStatusInput() const;

    // Start-up choices made before the user sees the form, as the user would make them there.
    // Fills the address control (host-order address) and, when given, the port box.
    void setServer(std::uint32_t address, std::optional<std::uint16_t> port);
    // Ticks exactly the flagged boxes, index = slot; the client hears of each change at once.
    void setInfoSlots(const std::array<bool, 4>& ticked);
    void setDataSlots(const std::array<bool, 4>& ticked);
    // Shows every datagram the window's client sends or receives, accepted or discarded, to
    // observer on the client's I/O thread, for this and every later run (not owned; null removes
    // it). It must outlive the window, whose destruction stops the client, or be removed and the
    // client stopped before it goes.
    void setDatagramObserver(DatagramObserver* observer);
    // Watches the capture recorder writes to `path` (not owned; it must outlive the window): a
    // failed write is shown once, in an error box as the window's other errors are, with what
    // reached the file. The recorder is set as the datagram observer too.
    void watchRecording(PcapRecorder* recorder, const QString& path);

public Q_SLOTS:
    // Rebuilds the four slot reports, clears the canvas while a touchpad is clicked and resets a
    // slot's orientation while its cross button is pressed; runs every 16 ms for the whole life
    // of the window.
    void onTimerTimeout();
    // Updates the slot's line in the port-information list.
    void onPadInfoArrived(PadPortInfo portInfo);
    // Keeps the report as the slot's latest, feeds it to the slot's motion analysis and follows
    // its touchpad contacts, sending a dot to the canvas for each one followed.
    void onPadDataArrived(PadReportData padData);
    // Hands the four info or data check box states to the client.
    void onInfoCheckbox();
    void onDataCheckbox();
    // Starts the client from the address and port fields, or reports why it cannot.
    void onStartClicked();
    // Stops the client; lists and reports keep their last state.
    void onStopClicked();
    // Adds the item's controller to the MAC list, once.
    void infoItemDoubleClicked(QListWidgetItem* item);
    // Removes the entry from the MAC list and from the client.
    void macItemDoubleClicked(QListWidgetItem* item);
    // Switches the clicked preview's slot between its raw and statistics views; a widget that is
    // none of the four previews is ignored.
    void previewWidgetClicked(TriangleRenderWidget* theWidget);
    // Opens the non-modal "Link health" window, or raises it when it is open already; from the
    // report boxes' context menu and Ctrl+L.
    void showLinkHealth();
    // Opens the slot's non-modal "Motion axes" window (slot 0..3; others are ignored), or raises
    // it when it is open already; from the report boxes' context menu. Ctrl+M opens it for the
    // slot whose report box has the focus, else for the first slot whose data is requested, else
    // for slot 0.
    void showMotionAxes(std::size_t slot);
    // Opens the non-modal "What these lines mean" window, or raises it; from the report boxes'
    // context menu and F1.
    void showReportLegend();
    // Opens the non-modal "Motion plot" window, or raises it; from the report boxes' context
    // menu and Ctrl+P.
    void showMotionPlot();

private:
    // What onPadDataArrived does, for a report that arrived at `arrival` (microseconds,
    // linkClockNow's clock).
    void handleReport(const PadReportData& padData, std::int64_t arrival);
    static constexpr int timerInterval = 16;      // milliseconds
    static constexpr int previewMinimumSide = 50; // pixels
    // About a tenth of a second of the fastest stream measured (40,000 reports a second), and
    // 320 KiB.
    static constexpr std::size_t reportRingCapacity = 4096; // reports
    // Longest a tick spends handling reports, so the texts and previews keep their rate however
    // slow each report is to handle; what is left waits for the next tick.
    static constexpr std::int64_t drainBudget = 8000; // microseconds
    // The same for a preview's frame, which comes as often as the ticks do.
    static constexpr std::int64_t frameDrainBudget = 2000; // microseconds

    static void portInfoArrivedCallback(void* userData, const PadPortInfo* portInfo);
    static void padDataArrivedCallback(void* userData, const PadReportData* padData);
    // Handles what the ring holds, oldest first, within `budget` microseconds, then lets the
    // canvas take the dots those reports produced. The slots that got reports are flagged.
    std::array<bool, 4> drainReports(std::int64_t budget);
    // A preview begins a frame: what arrived since the last tick goes into it, not into the
    // frame after it.
    void previewFrameBegun(std::size_t slot);
    // A report box's standard context menu with "Check motion axes…", "Link health…" and "What
    // these lines mean…" added; pos in viewport pixels.
    void showReportContextMenu(QPlainTextEdit* edit, const QPoint& pos);

    // Everything the window keeps for one controller slot.
    struct SlotView {
        // The slot's preview, beside its text; a child of the central widget.
        TriangleRenderWidget* preview = nullptr;
        PadReportData lastReport{}; // latest report of the slot
        // Constructed before the form and destroyed after the client, whose thread never
        // touches it.
        MotionState motion;
        TouchTracker touches;         // the two contacts followed on the canvas
        bool showMotionStats = false; // statistics view instead of the raw view
        // The text the slot's box shows. Setting a text lays out and repaints the whole box, the
        // bulk of a tick's cost, so a text that did not change since the last tick is not set
        // again.
        std::string shownText;
        std::optional<PadPortInfo> lastPortInfo; // empty until the first reply
        std::int64_t lastPortInfoArrival = 0;    // microseconds on the link clock (linkClockNow)
    };

    QTimer* timer = nullptr;
    // The device all four previews draw through; a child of the window. Null once the window's
    // teardown has released the process-wide Direct3D object.
    GlobalD3DDevice* globalDevice = nullptr;
    // Written by the client's thread and read by the report timer; outlives the client.
    ReportRing reportRing{reportRingCapacity};
    PadClient* client = nullptr;
    std::array<SlotView, 4> slotViews; // index = slot
    // The ring's counts at the last Start, so the health window shows this run's drops.
    ReportRing::Counts runStartCounts{};
    // Each report's time from its arrival to its slot's preview on screen, this run.
    PresentLatency presentLatency;
    // Created when first asked for; a child of this window.
    LinkHealthWindow* linkHealth = nullptr;
    // Per slot, created when first asked for; children of this window. Each takes its slot's
    // reports where the slot's motion analysis does.
    std::array<MotionAxesWindow*, 4> motionAxes{};
    // The status line in the window's status bar, and what it needs of the run beside the
    // client's statistics.
    LinkStatusLabel* statusLine = nullptr;
    ReportLegendWindow* reportLegend = nullptr; // created when first asked for; a child
    struct RunRecord {
        bool started = false;
        std::string server;                       // "127.0.0.1:26760"
        std::int64_t start = 0;                   // microseconds, linkClockNow's clock
        std::optional<std::int64_t> lastPortInfo; // when the latest reply was handled, likewise
    } run;
    // Asked every tick until its failure has been shown; not owned.
    PcapRecorder* recording = nullptr;
    QString recordingPath;
    // Created when first asked for; a child of this window, fed where the motion analysis is.
    MotionPlotWindow* motionPlot = nullptr;
};

} // namespace nem
