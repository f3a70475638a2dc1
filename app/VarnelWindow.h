#pragma once
// The program's one window: the client controls, the port-information and MAC lists, the
// touchpad canvas and, per controller slot, a text report with a 3D preview beside it.
//
// Threading: everything here lives on the GUI thread. The client's I/O thread only runs the two
// callbacks, which copy the record and emit reportInfoArrived or reportDataArrived; both signals
// are connected queued to this window's own slots, so records are handled on the GUI thread in
// arrival order.

#include "MotionState.h"
#include "PadMetaTypes.h"
#include "PadRecords.h"
#include "TriangleRenderWidget.h" // complete for the meta-object of previewWidgetClicked
#include "ui_VarnelWindow.h"

#include <QMainWindow>
#include <QRgb>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class GlobalD3DDevice;
class PadClient;
class QListWidgetItem;
class QTimer;

class VarnelWindow : public QMainWindow, private Ui::MainWindow {
    Q_OBJECT

public:
    explicit VarnelWindow(QWidget* parent = nullptr);
    ~VarnelWindow() override;

    // Application settings the window relies on; call before the QApplication is created. Each
    // preview is a native window, and without them every sibling of a preview would become one
    // as well.
    static void setApplicationAttributes();

signals:
    void reportInfoArrived(PadPortInfo portInfo);
    void reportDataArrived(PadReportData padData);
    void makeTouchpadDot(QRgb color, float x, float y);

public:
    // Switches the slot's text report between its raw view and its statistics view; the change
    // shows on the next tick. A slot beyond the four is ignored.
    void toggleMotionStats(std::size_t slot);

    // Start-up choices made before the user sees the form, as the user would make them there.
    // Fills the address control (host-order address) and, when given, the port box.
    void setServer(std::uint32_t address, std::optional<std::uint16_t> port);
    // Ticks exactly the flagged boxes, index = slot; the client hears of each change at once.
    void setInfoSlots(const std::array<bool, 4>& ticked);
    void setDataSlots(const std::array<bool, 4>& ticked);

public slots:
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

private:
    static constexpr int timerInterval = 16;      // milliseconds
    static constexpr std::uint8_t noTouch = 0xFF; // touchIds entry that follows no contact
    static constexpr int previewMinimumSide = 50; // pixels

    // Follows the report's two touchpad contacts in the slot's two tracking entries.
    void trackTouches(std::size_t slot, const PadReportData& padData);

    QTimer* timer = nullptr;
    // The device all four previews draw through; a child of the window. Null once the window's
    // teardown has released the process-wide Direct3D object.
    GlobalD3DDevice* globalDevice = nullptr;
    // Preview of each slot, index = slot; children of the central widget, beside the slot's text.
    std::array<TriangleRenderWidget*, 4> previewWidgets{};
    PadClient* client = nullptr;
    std::array<PadReportData, 4> lastReports{}; // latest report of each slot, index = slot
    // Constructed before the form and destroyed after the client, whose thread never touches
    // them; index = slot.
    std::array<MotionState, 4> motionStates;
    // Per slot, two tracking entries: the contact's touch id (noTouch when free), its last
    // position and its movement between its last two reports, in touchpad units.
    std::array<std::array<std::uint8_t, 2>, 4> touchIds{};
    std::array<std::array<std::uint16_t, 2>, 4> touchLastX{};
    std::array<std::array<std::uint16_t, 2>, 4> touchLastY{};
    std::array<std::array<std::int32_t, 2>, 4> touchDeltaX{};
    std::array<std::array<std::int32_t, 2>, 4> touchDeltaY{};
    std::array<bool, 4> showMotionStats{}; // per slot: statistics view instead of the raw view
    // The text each box shows. Setting a text lays out and repaints the whole box, the bulk of
    // a tick's cost, so a text that did not change since the last tick is not set again.
    std::array<std::string, 4> shownTexts;
};
