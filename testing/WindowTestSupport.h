#pragma once
// Helpers shared by the window tests: record builders, the form's widgets found by object name,
// and closing a modal message box from inside the event loop it runs.

#include "PadRecords.h"
#include "VarnelWindow.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QString>

#include <array>
#include <cstdint>

class QLineEdit;
class QTimer;

namespace nem {

class IPCtrl;

using Mac = std::array<std::uint8_t, 6>;

PadPortInfo makePortInfo(std::uint8_t slot, std::uint8_t state, std::uint8_t connection,
                         std::uint8_t model, const Mac& mac);
PadReportData makeReport(std::uint8_t slot, std::uint8_t model, std::uint32_t packetNumber,
                         const Mac& mac);
QByteArray macBytes(const Mac& mac);

// The MAC address the report tests give their controller.
inline constexpr Mac padMac{0xAC, 0x12, 0x34, 0x56, 0x78, 0x9A};

// Report i of a controller turning about all three axes, pitching at pitchRate degrees a second,
// so its orientation and angles move away from the start; DS3 reports come every 10 ms, DS4
// every 4 ms.
PadReportData turningReport(std::uint8_t slot, DeviceModel model, int i, const Mac& mac = padMac,
                            float pitchRate = 60.0f);

// The window's 16 ms report timer, which tests stop to tick by hand; null when there is none.
QTimer* reportTimerOf(VarnelWindow& window);

// The form of one window, found through the object names it was built with.
struct WindowForm {
    explicit WindowForm(VarnelWindow& window);
    bool complete() const; // every widget below was found

    IPCtrl* ipAddressEdit;
    QList<QLineEdit*> addressFields; // the control's four octet fields
    QSpinBox* portSpinBox;
    QLineEdit* portText; // the spin box's own line edit
    QPushButton* startButton;
    QPushButton* stopButton;
    std::array<QCheckBox*, 4> infoPorts;
    std::array<QCheckBox*, 4> dataPorts;
    QListWidget* padInfoListWidget;
    QListWidget* padMacsWidget;
    std::array<QPlainTextEdit*, 4> textEdits;
};

// What a closed message box showed.
struct SeenMessageBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
    bool modal = false;
};

// Watches for the next modal message box and closes it with its OK button once it is shown,
// recording what it showed. Gives up after about five seconds without a box.
void closeNextMessageBox(SeenMessageBox* seen);

// A real double click on the item's row.
void doubleClickItem(QListWidget* list, QListWidgetItem* item);

// The state shown while the client is stopped (true) or started (false).
bool showsStopped(const WindowForm& form);
bool showsStarted(const WindowForm& form);

} // namespace nem
