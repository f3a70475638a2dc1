#include "WindowTestSupport.h"

#include "IPCtrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <memory>

namespace nem {

PadPortInfo makePortInfo(std::uint8_t slot, std::uint8_t state, std::uint8_t connection,
                         std::uint8_t model, const Mac& mac) {
    PadPortInfo info{};
    info.slot = slot;
    info.slotState = static_cast<SlotState>(state);
    info.connectionType = static_cast<ConnectionType>(connection);
    info.deviceModel = static_cast<DeviceModel>(model);
    std::memcpy(info.macAddress, mac.data(), mac.size());
    info.batteryStatus = BatteryStatus::High;
    return info;
}

PadReportData makeReport(std::uint8_t slot, std::uint8_t model, std::uint32_t packetNumber,
                         const Mac& mac) {
    PadReportData report{};
    report.slot = slot;
    report.slotState = SlotState::Connected;
    report.deviceModel = static_cast<DeviceModel>(model);
    report.connectionType = ConnectionType::Usb;
    std::memcpy(report.macAddress, mac.data(), mac.size());
    report.batteryStatus = BatteryStatus::Full;
    report.packetNumber = packetNumber;
    return report;
}

PadReportData turningReport(std::uint8_t slot, DeviceModel model, int i, const Mac& mac,
                            float pitchRate) {
    const std::uint64_t period = model == DeviceModel::DS3 ? 10000 : 4000;
    PadReportData r = makeReport(slot, static_cast<std::uint8_t>(model), 1, mac);
    r.motionTimestamp = 1000000 + static_cast<std::uint64_t>(i) * period;
    const float t = static_cast<float>(i) * 0.05f;
    r.accelX = 0.4f * std::sin(t);
    r.accelY = -0.85f;
    r.accelZ = 0.3f * std::cos(t);
    r.gyroPitch = pitchRate;
    r.gyroYaw = 90.0f;
    r.gyroRoll = -40.0f;
    return r;
}

QByteArray macBytes(const Mac& mac) {
    return QByteArray(reinterpret_cast<const char*>(mac.data()),
                      static_cast<qsizetype>(mac.size()));
}

QTimer* reportTimerOf(VarnelWindow& window) {
    for (QTimer* timer : window.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->interval() == 16)
            return timer;
    return nullptr;
}

WindowForm::WindowForm(VarnelWindow& window)
    : ipAddressEdit(window.findChild<IPCtrl*>(QStringLiteral("ipAddressEdit"))),
      portSpinBox(window.findChild<QSpinBox*>(QStringLiteral("portSpinBox"))),
      portText(portSpinBox != nullptr ? portSpinBox->findChild<QLineEdit*>() : nullptr),
      startButton(window.findChild<QPushButton*>(QStringLiteral("startButton"))),
      stopButton(window.findChild<QPushButton*>(QStringLiteral("stopButton"))),
      padInfoListWidget(window.findChild<QListWidget*>(QStringLiteral("padInfoListWidget"))),
      padMacsWidget(window.findChild<QListWidget*>(QStringLiteral("padMacsWidget"))) {
    if (ipAddressEdit != nullptr)
        addressFields = ipAddressEdit->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
    for (std::size_t i = 0; i < 4; ++i) {
        const int n = static_cast<int>(i) + 1;
        infoPorts[i] = window.findChild<QCheckBox*>(QStringLiteral("infoPort%1").arg(n));
        dataPorts[i] = window.findChild<QCheckBox*>(QStringLiteral("dataPort%1").arg(n));
        textEdits[i] = window.findChild<QPlainTextEdit*>(QStringLiteral("textEdit%1").arg(n));
    }
}

bool WindowForm::complete() const {
    if (ipAddressEdit == nullptr || addressFields.size() != 4 || portSpinBox == nullptr ||
        portText == nullptr || startButton == nullptr || stopButton == nullptr ||
        padInfoListWidget == nullptr || padMacsWidget == nullptr)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (infoPorts[i] == nullptr || dataPorts[i] == nullptr || textEdits[i] == nullptr)
            return false;
    }
    return true;
}

void closeNextMessageBox(SeenMessageBox* seen) {
    auto* poll = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            if (++*tries > 500)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        seen->defaultButton = box->defaultButton() != nullptr
                                  ? box->standardButton(box->defaultButton())
                                  : QMessageBox::NoButton;
        seen->parent = box->parentWidget();
        seen->modal = box->isModal();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    });
    poll->start(10);
}

void doubleClickItem(QListWidget* list, QListWidgetItem* item) {
    // What a mouse delivers: press, release, then the second press as a double click, release.
    QWidget* viewport = list->viewport();
    const QPoint at = list->visualItemRect(item).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::KeyboardModifiers(), at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::KeyboardModifiers(), at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::KeyboardModifiers(), at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::KeyboardModifiers(), at);
}

bool showsStopped(const WindowForm& form) {
    return form.startButton->isEnabled() && form.ipAddressEdit->isEnabled() &&
           form.portSpinBox->isEnabled() && !form.stopButton->isEnabled();
}

bool showsStarted(const WindowForm& form) {
    return !form.startButton->isEnabled() && !form.ipAddressEdit->isEnabled() &&
           !form.portSpinBox->isEnabled() && form.stopButton->isEnabled();
}

} // namespace nem
