#pragma once
// The program's one window: the client controls, the port-information and MAC lists, the
// touchpad canvas and one text report per controller slot.
//
// Threading: everything here lives on the GUI thread. The client's I/O thread only runs the two
// callbacks, which copy the record and emit reportInfoArrived or reportDataArrived; both signals
// are connected queued to this window's own slots, so records are handled on the GUI thread in
// arrival order.

#include "PadMetaTypes.h"
#include "PadRecords.h"
#include "ui_VarnelWindow.h"

#include <QMainWindow>
#include <QRgb>

#include <array>

class PadClient;
class QListWidgetItem;
class QTimer;

class VarnelWindow : public QMainWindow, private Ui::MainWindow {
    Q_OBJECT

public:
    explicit VarnelWindow(QWidget* parent = nullptr);
    ~VarnelWindow() override;

signals:
    void reportInfoArrived(PadPortInfo portInfo);
    void reportDataArrived(PadReportData padData);
    void makeTouchpadDot(QRgb color, float x, float y);

public slots:
    // Rebuilds the four slot reports; runs every 16 ms for the whole life of the window.
    void onTimerTimeout();
    // Updates the slot's line in the port-information list.
    void onPadInfoArrived(PadPortInfo portInfo);
    // Keeps the report as the slot's latest.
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

private:
    static constexpr int timerInterval = 16; // milliseconds

    QTimer* timer = nullptr;
    PadClient* client = nullptr;
    std::array<PadReportData, 4> lastReports{}; // latest report of each slot, index = slot
};
