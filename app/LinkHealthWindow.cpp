#include "LinkHealthWindow.h"

#include "PadReportText.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSizePolicy>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace nem {

namespace {

QString count(std::uint64_t value) {
    return QString::number(value);
}

QString rate(double perSecond) {
    return QStringLiteral("%1/s").arg(perSecond, 0, 'f', 1);
}

// The slot's state, or its connection once connected.
QString connectionText(const PadPortInfo& port) {
    switch (port.slotState) {
    case SlotState::Connected:
        return QString::fromLatin1(connectionTypeName(port.connectionType)).trimmed();
    case SlotState::Disconnected:
    case SlotState::Reserved:
    default:
        return QString::fromLatin1(slotStateName(port.slotState));
    }
}

QTableWidget* makeTable(int rows, const QStringList& columns, const QStringList& rowNames,
                        QWidget* parent) {
    auto* table = new QTableWidget(rows, static_cast<int>(columns.size()), parent);
    table->setHorizontalHeaderLabels(columns);
    table->setVerticalHeaderLabels(rowNames);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // As large as the contents, and no larger: the window sizes itself around both tables.
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns.size(); ++column) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
    }
    return table;
}

} // namespace

LinkHealthWindow::LinkHealthWindow(Sampler sampler, QWidget* parent)
    : QWidget(parent, Qt::Window), sample(std::move(sampler)) {
    setObjectName(QStringLiteral("linkHealthWindow"));
    setWindowTitle(QStringLiteral("Link health"));
    // The main window alone decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);

    // In the order of Column.
    const QStringList columns = {
        QStringLiteral("Model"),
        QStringLiteral("Connection"),
        QStringLiteral("Battery"),
        QStringLiteral("Rate (arrival)"),
        QStringLiteral("Rate (timestamps)"),
        QStringLiteral("Received"),
        QStringLiteral("Lost"),
        QStringLiteral("Duplicated"),
        QStringLiteral("Reordered"),
        QStringLiteral("Restarts"),
        QStringLiteral("Timestamp faults"),
        QStringLiteral("Jitter mean / p99"),
        QStringLiteral("Not requested"),
        QStringLiteral("Viewer drops"),
    };
    const QStringList slotNames = {QStringLiteral("Slot 1"), QStringLiteral("Slot 2"),
                                   QStringLiteral("Slot 3"), QStringLiteral("Slot 4")};
    Q_ASSERT(columns.size() == ColumnCount);
    slotTable = makeTable(static_cast<int>(kSlotCount), columns, slotNames, this);
    slotTable->setObjectName(QStringLiteral("slotTable"));
    slotTable->horizontalHeaderItem(JitterColumn)
        ->setToolTip(QStringLiteral("Inter-arrival jitter in microseconds: mean absolute "
                                    "deviation and 99th percentile"));
    slotTable->horizontalHeaderItem(NotRequestedColumn)
        ->setToolTip(QStringLiteral("Reports for this slot that no request asked for"));
    slotTable->horizontalHeaderItem(ViewerDropsColumn)
        ->setToolTip(QStringLiteral("Reports this window dropped because it fell behind; "
                                    "not lost on the network"));

    QStringList reasons;
    for (std::size_t i = 0; i < kDiscardReasonCount; ++i) {
        const std::string_view name = discardReasonName(static_cast<DiscardReason>(i));
        reasons << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    reasons << QStringLiteral("other-version (kept)");
    discardTable = makeTable(1, reasons, {QStringLiteral("Datagrams")}, this);
    discardTable->setObjectName(QStringLiteral("discardTable"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(slotTable);
    layout->addWidget(
        new QLabel(QStringLiteral("Datagrams the client discarded, by reason"), this));
    layout->addWidget(discardTable);
    layout->addStretch(1);

    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &LinkHealthWindow::refresh);
    refresh();
}

void LinkHealthWindow::setCell(QTableWidget* table, int row, int column, const QString& text) {
    QTableWidgetItem* item = table->item(row, column);
    if (item->text() != text)
        item->setText(text);
}

void LinkHealthWindow::refresh() {
    const LinkHealthSample s = sample();
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const int row = static_cast<int>(slot);
        const SlotLinkSnapshot& link = s.link.perSlot[slot];
        const std::optional<PadPortInfo>& port = s.ports[slot];
        const QString unknown = QStringLiteral("-");
        setCell(slotTable, row, ModelColumn,
                port ? QString::fromLatin1(deviceModelName(port->deviceModel)) : unknown);
        setCell(slotTable, row, ConnectionColumn, port ? connectionText(*port) : unknown);
        setCell(slotTable, row, BatteryColumn,
                port ? QString::fromLatin1(batteryStatusName(port->batteryStatus)) : unknown);
        setCell(slotTable, row, ArrivalRateColumn, rate(link.arrivalRate));
        setCell(slotTable, row, TimestampRateColumn, rate(link.timestampRate));
        setCell(slotTable, row, ReceivedColumn, count(link.received));
        setCell(slotTable, row, LostColumn, count(link.lost));
        setCell(slotTable, row, DuplicatedColumn, count(link.duplicated));
        setCell(slotTable, row, ReorderedColumn, count(link.reordered));
        setCell(slotTable, row, RestartsColumn, count(link.restarts));
        setCell(slotTable, row, TimestampFaultsColumn,
                count(link.timestampNotIncreasing + link.timestampClockDisagreement));
        setCell(slotTable, row, JitterColumn,
                QStringLiteral("%1 / %2 \u00B5s")
                    .arg(link.jitterMeanDeviation, 0, 'f', 0)
                    .arg(link.jitterHighPercentile, 0, 'f', 0));
        setCell(slotTable, row, NotRequestedColumn, count(link.notRequested));
        setCell(slotTable, row, ViewerDropsColumn, count(s.viewerDrops[slot]));
    }
    for (std::size_t i = 0; i < kDiscardReasonCount; ++i)
        setCell(discardTable, 0, static_cast<int>(i), count(s.link.discarded[i]));
    setCell(discardTable, 0, static_cast<int>(kDiscardReasonCount),
            count(s.link.unexpectedVersion));
}

void LinkHealthWindow::showEvent(QShowEvent* event) {
    refresh();
    refreshTimer->start(refreshInterval);
    QWidget::showEvent(event);
    if (!sized) {
        // Wide enough for every column once the first figures are in; later the user decides.
        sized = true;
        QSize size = sizeHint();
        if (const QScreen* shown = screen())
            size = size.boundedTo(shown->availableSize());
        resize(size);
    }
}

void LinkHealthWindow::hideEvent(QHideEvent* event) {
    refreshTimer->stop();
    QWidget::hideEvent(event);
}

} // namespace nem
