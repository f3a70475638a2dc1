#include "VarnelWindow.h"

#include "GlobalD3DDevice.h"
#include "HostAddress.h"
#include "LinkHealthWindow.h"
#include "LinkStatusLabel.h"
#include "MacAddressText.h"
#include "MotionAxesWindow.h"
#include "MotionPlotWindow.h"
#include "PadClient.h"
#include "PadReportText.h"
#include "PcapRecorder.h"
#include "ProtocolConstants.h"
#include "ProtocolNames.h"
#include "RecordingText.h"
#include "ReportLegendWindow.h"
#include "ReportTextBox.h"
#include "TriangleRenderWidget.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QListWidgetItem>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSizePolicy>
#include <QStatusBar>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <string>
#include <utility>

namespace nem {

namespace {

// The slot count the window has room for: lists, check boxes and text areas are numbered 1..4.
constexpr std::size_t slotCount = nem::kSlotCount;
constexpr int macRole = Qt::UserRole; // item data: the controller MAC as 6 bytes
constexpr qsizetype macSize = 6;
constexpr QKeyCombination linkHealthKeys = Qt::CTRL | Qt::Key_L;
constexpr QKeyCombination motionAxesKeys = Qt::CTRL | Qt::Key_M;
constexpr QKeyCombination reportLegendKeys = QKeyCombination(Qt::Key_F1);
constexpr QKeyCombination motionPlotKeys = Qt::CTRL | Qt::Key_P;

QString macText(const std::uint8_t* mac) {
    return QString::fromLatin1(
        nem::macAddressChars(std::span<const std::uint8_t, 6>(mac, 6)).data());
}

// The MAC bytes held by a list item, or an empty array when the item holds none.
QByteArray itemMac(const QListWidgetItem* item) {
    if (item == nullptr)
        return {};
    QByteArray mac = item->data(macRole).toByteArray();
    return mac.size() == macSize ? mac : QByteArray();
}

const std::uint8_t* macBytes(const QByteArray& mac) {
    return reinterpret_cast<const std::uint8_t*>(mac.constData());
}

// Dot colours of the two tracking entries of a slot.
constexpr std::array<QRgb, TouchTracker::kEntries> touchDotColors = {0xFF0000FF,
                                                                     0xFFFF0000}; // blue, red
constexpr QRgb clearedCanvas = 0xFF000000;                                        // opaque black

} // namespace

// Both callbacks run on the client's I/O thread: they copy the record and hand it over, nothing
// else.
void VarnelWindow::portInfoArrivedCallback(void* userData, const PadPortInfo* portInfo) {
    PadPortInfo copy;
    std::memcpy(&copy, portInfo, sizeof copy);
    Q_EMIT static_cast<VarnelWindow*>(userData)->reportInfoArrived(copy);
}

void VarnelWindow::padDataArrivedCallback(void* userData, const PadReportData* padData) {
    auto* window = static_cast<VarnelWindow*>(userData);
    if (window->reportRing.push(*padData, window->client->deliveredArrival()))
        Q_EMIT window->reportDataArrived(*padData);
}

void VarnelWindow::setApplicationAttributes() {
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
}

VarnelWindow::VarnelWindow(QWidget* parent) : QMainWindow(parent, Qt::WindowFlags()) {
    setupUi(this);
    // The reports line up in columns; where the form's family is missing (anywhere but Windows)
    // the hint still picks a fixed-pitch face. Plain ASCII in a fixed-pitch face looks the same
    // unshaped, and shaping was half the cost of laying out four reports every tick.
    for (QPlainTextEdit* edit : {textEdit1, textEdit2, textEdit3, textEdit4}) {
        QFont font = edit->font();
        font.setStyleHint(QFont::Monospace);
        font.setStyleStrategy(QFont::PreferNoShaping);
        edit->setFont(font);
        prepareReportTextBox(*edit);
        // The standard menu, with the health window added to it.
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint& pos) { showReportContextMenu(edit, pos); });
    }
    connect(new QShortcut(QKeySequence(linkHealthKeys), this), &QShortcut::activated, this,
            &VarnelWindow::showLinkHealth);
    connect(new QShortcut(QKeySequence(reportLegendKeys), this), &QShortcut::activated, this,
            &VarnelWindow::showReportLegend);
    connect(new QShortcut(QKeySequence(motionPlotKeys), this), &QShortcut::activated, this,
            &VarnelWindow::showMotionPlot);
    connect(new QShortcut(QKeySequence(motionAxesKeys), this), &QShortcut::activated, this, [this] {
        const std::array<QPlainTextEdit*, slotCount> edits = {textEdit1, textEdit2, textEdit3,
                                                              textEdit4};
        const std::array<QCheckBox*, slotCount> requested = {dataPort1, dataPort2, dataPort3,
                                                             dataPort4};
        std::size_t slot = slotCount;
        for (std::size_t i = 0; i < slotCount && slot == slotCount; ++i)
            if (edits[i]->hasFocus())
                slot = i;
        for (std::size_t i = 0; i < slotCount && slot == slotCount; ++i)
            if (requested[i]->isChecked())
                slot = i;
        showMotionAxes(slot == slotCount ? 0 : slot);
    });

    client = new PadClient;
    for (SlotView& view : slotViews)
        view.lastReport = PadReportData{};

    ipAddressEdit->setAddress(0x7F000001);
    portSpinBox->setValue(nem::kDefaultServerPort);

    onInfoCheckbox();
    for (QCheckBox* box : {infoPort1, infoPort2, infoPort3, infoPort4})
        connect(box, &QCheckBox::stateChanged, this, &VarnelWindow::onInfoCheckbox);

    // One line per slot, hidden until the slot is in use.
    for (int i = 1; i <= 4; ++i) {
        padInfoListWidget->addItem(QStringLiteral("NEM%1").arg(i));
        padInfoListWidget->item(i - 1)->setHidden(true);
    }
    connect(padInfoListWidget, &QListWidget::itemDoubleClicked, this,
            &VarnelWindow::infoItemDoubleClicked);

    client->setCallbacks(this, portInfoArrivedCallback, padDataArrivedCallback);

    onDataCheckbox();
    for (QCheckBox* box : {dataPort1, dataPort2, dataPort3, dataPort4})
        connect(box, &QCheckBox::stateChanged, this, &VarnelWindow::onDataCheckbox);
    connect(padMacsWidget, &QListWidget::itemDoubleClicked, this,
            &VarnelWindow::macItemDoubleClicked);
    connect(startButton, &QPushButton::clicked, this, &VarnelWindow::onStartClicked);
    connect(stopButton, &QPushButton::clicked, this, &VarnelWindow::onStopClicked);

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &VarnelWindow::onTimerTimeout);
    timer->start(timerInterval);

    // Creating the device or a preview's buffers may throw; the error leaves the constructor,
    // but not before the client and the process-wide Direct3D object are let go, as the
    // destructor, which will not run, would have done.
    try {
        globalDevice = new GlobalD3DDevice(this);
        QHBoxLayout* const rows[slotCount] = {layout1, layout2, layout3, layout4};
        for (std::size_t i = 0; i < slotCount; ++i) {
            auto* preview = new TriangleRenderWidget(globalDevice, centralwidget);
            preview->setMinimumSize(previewMinimumSide, previewMinimumSide);
            QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            policy.setHeightForWidth(preview->sizePolicy().hasHeightForWidth());
            preview->setSizePolicy(policy);
            rows[i]->addWidget(preview); // after the slot's text: text left, preview right
            slotViews[i].preview = preview;
            connect(preview, &TriangleRenderWidget::mouseClicked, this,
                    &VarnelWindow::previewWidgetClicked);
            connect(preview, &D3DRenderWidget::frameBegun, this,
                    [this, i] { previewFrameBegun(i); });
            connect(preview, &D3DRenderWidget::framePresented, this,
                    [this, i] { presentLatency.framePresented(i, linkClockNow()); });

            slotViews[i].touches = TouchTracker{};
            slotViews[i].showMotionStats = false;
        }
    } catch (...) {
        delete client;
        client = nullptr;
        GlobalD3DDevice::releaseDirect3D();
        throw;
    }

    // Queued although sender and receiver are this window: that is what moves port information
    // from the client's thread onto the GUI thread, and it lets a dot reach the canvas only after
    // the handler that produced it has returned.
    connect(this, &VarnelWindow::reportInfoArrived, this, &VarnelWindow::onPadInfoArrived,
            Qt::QueuedConnection);
    connect(this, &VarnelWindow::makeTouchpadDot, drawingSpace, &DrawingWidget::setDotRelative,
            Qt::QueuedConnection);

    // Below the form, so the form keeps every widget and place it has.
    statusLine = new LinkStatusLabel([this] { return linkStatusInput(); }, this);
    statusBar()->addWidget(statusLine, 1);
}

VarnelWindow::~VarnelWindow() {
    timer->stop();
    timer = nullptr;
    // Joins the I/O thread: no callback can run against the half-destroyed window after this.
    delete client;
    client = nullptr;
    // The device object and the previews still hold their own references; they go with the
    // window's children.
    GlobalD3DDevice::releaseDirect3D();
    globalDevice = nullptr;
}

void VarnelWindow::toggleMotionStats(std::size_t slot) {
    if (slot < slotCount)
        slotViews[slot].showMotionStats = !slotViews[slot].showMotionStats;
}

std::array<bool, 4> VarnelWindow::drainReports(std::int64_t budget) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(budget);
    PadReportData report;
    std::int64_t arrival = 0; // microseconds, linkClockNow's clock
    bool handledAny = false;
    std::array<bool, 4> reported{};
    while (reportRing.pop(report, &arrival)) {
        handledAny = true;
        handleReport(report, arrival);
        // The slot's new state goes to its preview before any frame begins.
        presentLatency.handedOver(report.slot, arrival);
        if (report.slot < reported.size())
            reported[report.slot] = true;
        if (Clock::now() >= deadline)
            break;
    }
    // Each report's dots are queued to the canvas; delivering them now, before this tick may
    // clear the canvas, keeps the order they had when every report came as its own event.
    if (handledAny)
        QCoreApplication::sendPostedEvents(drawingSpace, QEvent::MetaCall);
    return reported;
}

void VarnelWindow::previewFrameBegun(std::size_t slot) {
    if (client != nullptr) {
        const std::array<bool, 4> reported = drainReports(frameDrainBudget);
        for (std::size_t i = 0; i < slotCount; ++i) {
            // While Cross is held the preview stays at the start orientation the tick set; the
            // reports taken here must not turn it in between.
            if (reported[i] && !crossHoldsStartOrientation(slotViews[i].lastReport)) {
                const D3DMATRIX rotation = slotViews[i].motion.previewMatrix();
                slotViews[i].preview->setRotMatrix(&rotation);
            }
        }
    }
    presentLatency.frameBegun(slot);
}

void VarnelWindow::onTimerTimeout() {
    if (client == nullptr) {
        timer->stop();
        return;
    }
    drainReports(drainBudget);
    if (recording != nullptr && recording->writeError() != 0) {
        const QString text = recordingText(*recording, recordingPath, QString()) +
                             QStringLiteral("\nThe recording stops there; the window goes on.");
        recording = nullptr;
        // Not exec(): the reports go on being shown behind the box.
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Recording failed"), text,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    QPlainTextEdit* const edits[slotCount] = {textEdit1, textEdit2, textEdit3, textEdit4};
    for (std::size_t i = 0; i < slotCount; ++i) {
        SlotView& view = slotViews[i];
        const PadReportData& r = view.lastReport;
        MotionState& m = view.motion;
        std::string text = padReportText(i, r, m, view.showMotionStats, view.touches.tracked());

        // Held down, the touchpad click keeps the canvas clear.
        if (r.deviceModel == DeviceModel::DS4 && (r.touchButton & 1) != 0)
            drawingSpace->clearCanvas(clearedCanvas);

        if (text != view.shownText) {
            showReportText(*edits[i], view.shownText, text);
            view.shownText = std::move(text);
        }

        if (crossHoldsStartOrientation(r)) {
            m.resetOrientation();
            m.setDisplayedAngles(0.0f, 0.0f, 0.0f);
        }

        // The preview copies the matrix at once; it redraws by itself.
        const D3DMATRIX rotation = m.previewMatrix();
        view.preview->setRotMatrix(&rotation);
    }
}

void VarnelWindow::previewWidgetClicked(TriangleRenderWidget* theWidget) {
    for (SlotView& view : slotViews) {
        if (view.preview == theWidget) {
            view.showMotionStats = !view.showMotionStats;
            return;
        }
    }
}

void VarnelWindow::onPadInfoArrived(PadPortInfo portInfo) {
    // The client passes port information on whatever its slot; only 0..3 have a line.
    if (portInfo.slot >= slotCount)
        return;
    slotViews[portInfo.slot].lastPortInfo = portInfo;
    const auto arrival = linkClockNow();
    run.lastPortInfo = arrival;
    slotViews[portInfo.slot].lastPortInfoArrival = arrival;
    QListWidgetItem* item = padInfoListWidget->item(portInfo.slot);

    QString text = QStringLiteral("NEM%1").arg(portInfo.slot + 1);
    if (portInfo.slotState == SlotState::Disconnected) {
        item->setHidden(true);
    } else {
        item->setHidden(false);
        text += QLatin1Char(':');
        text += QLatin1Char(' ') +
                QLatin1String(nem::portListTag(portInfo.slotState, portInfo.connectionType));
        text += QLatin1Char(' ') + QLatin1String(nem::portListTag(portInfo.deviceModel));
        text += QLatin1Char(' ') + macText(portInfo.macAddress);
        item->setData(macRole, QByteArray(reinterpret_cast<const char*>(portInfo.macAddress),
                                          sizeof portInfo.macAddress));
    }
    item->setText(text);
}

void VarnelWindow::onPadDataArrived(PadReportData padData) {
    handleReport(padData, linkClockNow());
}

void VarnelWindow::handleReport(const PadReportData& padData, std::int64_t arrival) {
    // A report can reach the window through the MAC filter whatever its slot; only 0..3 have a
    // place in the per-slot state.
    if (padData.slot >= slotCount)
        return;
    SlotView& view = slotViews[padData.slot];
    view.lastReport = padData;
    view.motion.update(padData);
    // The guide judges holds by arrival time: the kernel's stamp, not when this thread got to
    // the report, so a busy moment of the window does not shorten a hold.
    if (MotionAxesWindow* axes = motionAxes[padData.slot])
        axes->addReport(padData, static_cast<double>(arrival) * 1e-6);
    if (motionPlot != nullptr)
        motionPlot->addReport(padData, arrival);
    // Only a DS4 has a touchpad.
    if (padData.deviceModel != DeviceModel::DS4)
        return;
    const TouchTracker::Dots dots = view.touches.follow(padData);
    for (std::size_t k = 0; k < dots.size(); ++k) {
        if (dots[k])
            Q_EMIT makeTouchpadDot(touchDotColors[k], dots[k]->x, dots[k]->y);
    }
}

void VarnelWindow::setServer(std::uint32_t address, std::optional<std::uint16_t> port) {
    ipAddressEdit->setAddress(address);
    if (port)
        portSpinBox->setValue(*port);
}

void VarnelWindow::setInfoSlots(const std::array<bool, 4>& ticked) {
    const std::array<QCheckBox*, 4> boxes = {infoPort1, infoPort2, infoPort3, infoPort4};
    for (std::size_t slot = 0; slot < boxes.size(); ++slot)
        boxes[slot]->setChecked(ticked[slot]);
}

void VarnelWindow::setDataSlots(const std::array<bool, 4>& ticked) {
    const std::array<QCheckBox*, 4> boxes = {dataPort1, dataPort2, dataPort3, dataPort4};
    for (std::size_t slot = 0; slot < boxes.size(); ++slot)
        boxes[slot]->setChecked(ticked[slot]);
}

void VarnelWindow::setDatagramObserver(DatagramObserver* observer) {
    client->setDatagramObserver(observer);
}

void VarnelWindow::watchRecording(PcapRecorder* recorder, const QString& path) {
    setDatagramObserver(recorder);
    recording = recorder;
    recordingPath = path;
}

void VarnelWindow::onInfoCheckbox() {
    client->setPortInfoSlots(infoPort1->isChecked(), infoPort2->isChecked(), infoPort3->isChecked(),
                             infoPort4->isChecked());
}

void VarnelWindow::onDataCheckbox() {
    client->setPadDataSlots(dataPort1->isChecked(), dataPort2->isChecked(), dataPort3->isChecked(),
                            dataPort4->isChecked());
}

void VarnelWindow::onStartClicked() {
    const QString title = QStringLiteral("Couldn't start UDP client");

    const QString addressText = ipAddressEdit->text();
    std::uint32_t address = 0;
    if (!parseIpv4Address(addressText.toStdString().c_str(), &address)) {
        QMessageBox::critical(this, title,
                              QStringLiteral("Failed to parse ip address '") + addressText +
                                  QLatin1Char('\''),
                              QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Unspecified, multicast and broadcast addresses name no single server: requests sent there
    // would go nowhere or to every host of a group on the network.
    if (const std::string why = notOneHostReason(boost::asio::ip::address_v4(address));
        !why.empty()) {
        QMessageBox::critical(this, title, QString::fromStdString(why), QMessageBox::Ok,
                              QMessageBox::Ok);
        return;
    }

    // The displayed text, not value(): a cleared box must be refused, not read as its last value.
    const QString portText = portSpinBox->text();
    std::uint16_t port = 0;
    if (!parsePortNumber(portText.toStdString().c_str(), &port)) {
        QMessageBox::critical(
            this, title, QStringLiteral("Invalid port number '") + portText + QLatin1Char('\''),
            QMessageBox::Ok, QMessageBox::Ok);
        return;
    }

    startButton->setEnabled(false);
    ipAddressEdit->setEnabled(false);
    portSpinBox->setEnabled(false);
    // The run before ends here: its client stops (its thread joined, so nothing more arrives)
    // and the reports it left waiting are handled as its own, so that this run's latency and
    // drops count only what this run received.
    client->stop();
    while (!reportRing.empty())
        drainReports(drainBudget);
    runStartCounts = reportRing.counts();
    presentLatency.reset();
    client->start(address, port);
    run = {true, (addressText + QLatin1Char(':') + QString::number(port)).toStdString(),
           linkClockNow(), std::nullopt};
    statusLine->refresh();
    stopButton->setEnabled(true);
}

void VarnelWindow::onStopClicked() {
    stopButton->setEnabled(false);
    client->stop();
    run.started = false;
    statusLine->refresh();
    startButton->setEnabled(true);
    ipAddressEdit->setEnabled(true);
    portSpinBox->setEnabled(true);
}

void VarnelWindow::infoItemDoubleClicked(QListWidgetItem* item) {
    // A line that never showed a controller carries no MAC; there is nothing to add.
    const QByteArray mac = itemMac(item);
    if (mac.isEmpty())
        return;
    for (int row = 0; row < padMacsWidget->count(); ++row) {
        const QByteArray listed = padMacsWidget->item(row)->data(macRole).toByteArray();
        if (listed.size() == mac.size() && listed == mac)
            return;
    }
    auto* entry = new QListWidgetItem(macText(macBytes(mac)));
    entry->setData(macRole, mac);
    padMacsWidget->addItem(entry);
    client->addMacAddress(macBytes(mac));
}

void VarnelWindow::macItemDoubleClicked(QListWidgetItem* item) {
    const QByteArray mac = itemMac(item);
    if (mac.isEmpty())
        return;
    client->removeMacAddress(macBytes(mac));
    delete padMacsWidget->takeItem(padMacsWidget->row(item));
}

LinkHealthSample VarnelWindow::linkHealthSample() const {
    LinkHealthSample sample;
    sample.link = client->linkStatistics();
    const std::array<const QCheckBox*, slotCount> boxes = {dataPort1, dataPort2, dataPort3,
                                                           dataPort4};
    const ReportRing::Counts now = reportRing.counts();
    for (std::size_t i = 0; i < slotCount; ++i) {
        sample.viewerDrops[i] = now[i].dropped - runStartCounts[i].dropped;
        sample.latency[i] = presentLatency.summary(i);
        sample.ports[i] = slotViews[i].lastPortInfo;
        // A listed MAC may ask for any slot: only an unticked box with no MAC is not asked for.
        sample.requests[i].requested = boxes[i]->isChecked() || padMacsWidget->count() > 0;
        if (slotViews[i].lastPortInfo)
            sample.requests[i].sincePortInfo = linkClockNow() - slotViews[i].lastPortInfoArrival;
    }
    return sample;
}

LinkStatusInput VarnelWindow::linkStatusInput() const {
    LinkStatusInput in;
    in.started = run.started;
    in.server = run.server;
    const std::int64_t now = linkClockNow();
    in.sinceStart = now - run.start;
    if (run.lastPortInfo)
        in.sincePortInfo = now - *run.lastPortInfo;
    in.link = ageLinkSnapshot(client->linkStatistics(), now);
    for (const QCheckBox* box : {infoPort1, infoPort2, infoPort3, infoPort4})
        in.infoRequested = in.infoRequested || box->isChecked();
    for (const QCheckBox* box : {dataPort1, dataPort2, dataPort3, dataPort4})
        in.dataRequested = in.dataRequested || box->isChecked();
    in.dataRequested = in.dataRequested || padMacsWidget->count() > 0;
    const std::array<const QCheckBox*, kSlotCount> dataBoxes{dataPort1, dataPort2, dataPort3,
                                                             dataPort4};
    for (std::size_t slot = 0; slot < kSlotCount; ++slot)
        in.slotAsked[slot] = dataBoxes[slot]->isChecked() || padMacsWidget->count() > 0;
    for (const SlotView& view : slotViews)
        in.connectedSlots +=
            view.lastPortInfo && view.lastPortInfo->slotState == SlotState::Connected ? 1 : 0;
    return in;
}

void VarnelWindow::showLinkHealth() {
    if (linkHealth == nullptr)
        linkHealth = new LinkHealthWindow([this] { return linkHealthSample(); }, this);
    linkHealth->show();
    linkHealth->raise();
    linkHealth->activateWindow();
}

void VarnelWindow::showMotionAxes(std::size_t slot) {
    if (slot >= slotCount)
        return;
    MotionAxesWindow*& axes = motionAxes[slot];
    if (axes == nullptr)
        axes = new MotionAxesWindow(slot, this);
    axes->show();
    axes->raise();
    axes->activateWindow();
}

void VarnelWindow::showReportLegend() {
    if (reportLegend == nullptr)
        reportLegend = new ReportLegendWindow(this);
    reportLegend->show();
    reportLegend->raise();
    reportLegend->activateWindow();
}

void VarnelWindow::showMotionPlot() {
    if (motionPlot == nullptr)
        motionPlot = new MotionPlotWindow(
            [this] { return client != nullptr ? client->linkStatistics() : LinkSnapshot{}; }, this);
    motionPlot->show();
    motionPlot->raise();
    motionPlot->activateWindow();
}

void VarnelWindow::showReportContextMenu(QPlainTextEdit* edit, const QPoint& pos) {
    QMenu* menu = edit->createStandardContextMenu(pos);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    const QPlainTextEdit* const edits[slotCount] = {textEdit1, textEdit2, textEdit3, textEdit4};
    const auto slot = static_cast<std::size_t>(std::find(edits, edits + slotCount, edit) - edits);
    QAction* plot = menu->addAction(QStringLiteral("Motion plot\u2026"));
    plot->setObjectName(QStringLiteral("motionPlotAction"));
    plot->setShortcut(QKeySequence(motionPlotKeys));
    connect(plot, &QAction::triggered, this, &VarnelWindow::showMotionPlot);
    QAction* axes = menu->addAction(QStringLiteral("Check motion axes\u2026"));
    axes->setObjectName(QStringLiteral("motionAxesAction"));
    axes->setShortcut(QKeySequence(motionAxesKeys));
    connect(axes, &QAction::triggered, this, [this, slot] { showMotionAxes(slot); });
    QAction* health = menu->addAction(QStringLiteral("Link health\u2026"));
    health->setObjectName(QStringLiteral("linkHealthAction"));
    health->setShortcut(QKeySequence(linkHealthKeys));
    connect(health, &QAction::triggered, this, &VarnelWindow::showLinkHealth);
    QAction* legend = menu->addAction(QStringLiteral("What these lines mean\u2026"));
    legend->setObjectName(QStringLiteral("reportLegendAction"));
    legend->setShortcut(QKeySequence(reportLegendKeys));
    connect(legend, &QAction::triggered, this, &VarnelWindow::showReportLegend);
    menu->popup(edit->viewport()->mapToGlobal(pos));
}

} // namespace nem
