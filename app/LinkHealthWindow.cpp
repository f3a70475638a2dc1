#include "LinkHealthWindow.h"

#include "LinkFindings.h"
#include "PadReportText.h"
#include "ReceiveBuffer.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QScreen>
#include <QSizePolicy>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace nem {

namespace {

QString count(std::uint64_t value) {
    return QString::number(value);
}

QString rate(double perSecond) {
    return QString::number(perSecond, 'f', 1);
}

// The slot's state, or its connection once connected.
QString connectionText(const PadPortInfo& port) {
    switch (port.slotState) {
    case SlotState::Connected:
        return QString::fromLatin1(reportTextName(port.connectionType)).trimmed();
    case SlotState::Disconnected:
    case SlotState::Reserved:
    default:
        return QString::fromLatin1(reportTextName(port.slotState));
    }
}

// A count of 3 gives "3 reports never arrived: ..." for lost reports, while 0 gives the empty text
// that clears a highlight.
QString countFault(std::uint64_t value, const char* what) {
    return value == 0 ? QString()
                      : QStringLiteral("%1 %2").arg(value).arg(QString::fromLatin1(what));
}

// The column that shows the figure a finding is about.
LinkHealthWindow::Column columnOf(LinkFindingKind kind) {
    switch (kind) {
    case LinkFindingKind::ArrivalRate:
        return LinkHealthWindow::ArrivalRateColumn;
    case LinkFindingKind::TimestampRate:
        return LinkHealthWindow::TimestampRateColumn;
    case LinkFindingKind::UnsteadyArrival:
        return LinkHealthWindow::JitterColumn;
    case LinkFindingKind::Silence:
        return LinkHealthWindow::LinkColumn;
    case LinkFindingKind::Loss:
    case LinkFindingKind::LossWithinTolerance:
        return LinkHealthWindow::LostColumn;
    case LinkFindingKind::Duplicates:
        return LinkHealthWindow::DuplicatedColumn;
    case LinkFindingKind::Reordering:
        return LinkHealthWindow::ReorderedColumn;
    case LinkFindingKind::Restarts:
        return LinkHealthWindow::RestartsColumn;
    case LinkFindingKind::StreamTaken:
        return LinkHealthWindow::LinkColumn;
    case LinkFindingKind::TimestampFaults:
        return LinkHealthWindow::TimestampFaultsColumn;
    case LinkFindingKind::Outliers:
        return LinkHealthWindow::OutliersColumn;
    }
    return LinkHealthWindow::LinkColumn;
}

// Both tables are display only: no editing, selection or keyboard focus.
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
            // Every cell gets its item here, because setCell uses the item without checking for
            // null. The table takes ownership of it.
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

    // In the order of Column. Headers of two short lines keep the columns narrow; the units are
    // in the headers, so the cells hold figures alone.
    const QStringList columns = {
        QStringLiteral("Model"),
        QStringLiteral("Connection"),
        QStringLiteral("Battery"),
        QStringLiteral("Link"),
        QStringLiteral("Rate /s\n(arrival)"),
        QStringLiteral("Rate /s\n(timestamps)"),
        QStringLiteral("Received"),
        QStringLiteral("Lost"),
        QStringLiteral("Dupli-\ncated"),
        QStringLiteral("Re-\nordered"),
        QStringLiteral("Re-\nstarts"),
        QStringLiteral("Timestamp\nfaults"),
        QStringLiteral("Jitter \u00B5s\nmedian / p99"),
        QStringLiteral("Latency ms\nmedian / p99"),
        QStringLiteral("Not re-\nquested"),
        QStringLiteral("Viewer\ndrops"),
        QStringLiteral("Out-\nliers"),
    };
    const QStringList slotNames = {QStringLiteral("Slot 0"), QStringLiteral("Slot 1"),
                                   QStringLiteral("Slot 2"), QStringLiteral("Slot 3")};
    Q_ASSERT(columns.size() == ColumnCount);
    slotTable = makeTable(static_cast<int>(kSlotCount), columns, slotNames, this);
    slotTable->setObjectName(QStringLiteral("slotTable"));
    slotTable->horizontalHeaderItem(JitterColumn)
        ->setToolTip(QStringLiteral("How unevenly reports arrive against their timestamps, in "
                                    "microseconds per packet number (a gap that loss explains "
                                    "counts as the reports in it): median and 99th percentile. "
                                    "Highlighted when the median is more than --check allows"));
    slotTable->horizontalHeaderItem(LostColumn)
        ->setToolTip(QStringLiteral("Packet numbers that never arrived; reports this client set "
                                    "aside (Not requested) are not among them"));
    slotTable->horizontalHeaderItem(LatencyColumn)
        ->setToolTip(QStringLiteral("From a report's arrival to the first frame of the slot's "
                                    "preview that shows it, in milliseconds: median and 99th "
                                    "percentile of this run"));
    slotTable->horizontalHeaderItem(NotRequestedColumn)
        ->setToolTip(QStringLiteral("Reports for this slot that no request asked for"));
    slotTable->horizontalHeaderItem(ViewerDropsColumn)
        ->setToolTip(QStringLiteral("Reports this window dropped because it fell behind; "
                                    "not lost on the network"));
    slotTable->horizontalHeaderItem(OutliersColumn)
        ->setToolTip(QStringLiteral("Reports that neither the report before nor the one after "
                                    "agreed with, left out of the other counts; a jump or a "
                                    "restart is counted once the report after it agrees"));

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
    bufferWarning = new QLabel(this);
    bufferWarning->setObjectName(QStringLiteral("receiveBufferWarning"));
    bufferWarning->setWordWrap(true);
    bufferWarning->hide();
    layout->addWidget(bufferWarning);
    layout->addStretch(1);

    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &LinkHealthWindow::refresh);
    refresh();
}

void LinkHealthWindow::setCell(QTableWidget* table, int row, int column, const QString& text,
                               const QString& fault) {
    setMarkedCell(table, row, column, text, fault.isEmpty() ? Mark::Plain : Mark::Fault, fault);
}

void LinkHealthWindow::setMarkedCell(QTableWidget* table, int row, int column, const QString& text,
                                     Mark mark, const QString& note) {
    QTableWidgetItem* item = table->item(row, column);
    if (item->text() != text)
        item->setText(text);
    const int markRole = Qt::UserRole;
    if (item->toolTip() == note && item->data(markRole).toInt() == static_cast<int>(mark))
        return;
    item->setToolTip(note);
    item->setData(markRole, static_cast<int>(mark));
    // Dark text on a light red, whatever the palette, so the highlight reads in every theme; a
    // last-seen figure in the palette's disabled text, as no longer live.
    item->setBackground(mark == Mark::Fault ? QBrush(QColor(255, 205, 205)) : QBrush());
    item->setForeground(mark == Mark::Fault ? QBrush(Qt::black)
                        : mark == Mark::LastSeen
                            ? table->palette().brush(QPalette::Disabled, QPalette::Text)
                            : QBrush());
    QFont font = item->font();
    font.setItalic(mark == Mark::LastSeen);
    item->setFont(font);
}

void LinkHealthWindow::showPort(int row, const std::optional<PadPortInfo>& port,
                                const SlotLinkSnapshot& link, const SlotRequestEvidence& request) {
    const QString unknown = QStringLiteral("-");
    const bool lastSeen =
        port && request.sincePortInfo && isPortInfoLastSeen(*request.sincePortInfo, link);
    const Mark mark = lastSeen ? Mark::LastSeen : Mark::Plain;
    const QString note =
        lastSeen ? QString::fromStdString(lastSeenLabel(*request.sincePortInfo)) +
                       QStringLiteral(": the server has said nothing about this slot since")
                 : QString();
    setMarkedCell(slotTable, row, ModelColumn,
                  port ? QString::fromLatin1(reportTextName(port->deviceModel)) : unknown, mark,
                  note);
    setMarkedCell(slotTable, row, ConnectionColumn, port ? connectionText(*port) : unknown, mark,
                  note);
    setMarkedCell(slotTable, row, BatteryColumn,
                  port ? QString::fromLatin1(reportTextName(port->batteryStatus)) : unknown, mark,
                  note);
}

void LinkHealthWindow::refresh() {
    const LinkHealthSample s = sample();
    // Aged to now: a slot that stopped reporting reads silent, its rates falling to 0.
    const LinkSnapshot link = ageLinkSnapshot(s.link, linkClockNow());
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const int row = static_cast<int>(slot);
        const SlotLinkSnapshot& figures = link.perSlot[slot];
        const std::optional<PadPortInfo>& port = s.ports[slot];
        const SlotRequestEvidence& request = s.requests[slot];
        // Each finding's words, in the tooltip of the column that shows its figure.
        std::array<QString, ColumnCount> fault;
        for (const LinkFinding& finding : slotLinkFindings(figures, port, request)) {
            fault[columnOf(finding.kind)] = QString::fromStdString(finding.told);
            // The numbers lost while the stream was away are explained there too.
            if (finding.kind == LinkFindingKind::StreamTaken && figures.lostInInterruptions > 0 &&
                fault[LostColumn].isEmpty())
                fault[LostColumn] = QString::fromStdString(finding.told);
        }
        const QString unknown = QStringLiteral("-");
        showPort(row, port, figures, request);
        // The slot's own reports: what came, and whether they are still asked for.
        QString activity = figures.received == 0 ? QString()
                           : figures.silent
                               ? QString::fromStdString(silenceLabel(figures.sinceLastReport))
                               : QStringLiteral("reporting");
        if (!request.requested)
            activity += activity.isEmpty() ? QStringLiteral("not requested")
                                           : QStringLiteral(", not requested");
        else if (activity.isEmpty())
            activity = QStringLiteral("no reports");
        setCell(slotTable, row, LinkColumn, activity, fault[LinkColumn]);
        setCell(slotTable, row, ArrivalRateColumn, rate(figures.arrivalRate),
                fault[ArrivalRateColumn]);
        setCell(slotTable, row, TimestampRateColumn, rate(figures.timestampRate),
                fault[TimestampRateColumn]);
        setCell(slotTable, row, ReceivedColumn, count(figures.received));
        setCell(slotTable, row, LostColumn, count(figures.lost), fault[LostColumn]);
        setCell(slotTable, row, DuplicatedColumn, count(figures.duplicated),
                fault[DuplicatedColumn]);
        setCell(slotTable, row, ReorderedColumn, count(figures.reordered), fault[ReorderedColumn]);
        setCell(slotTable, row, RestartsColumn, count(figures.restarts), fault[RestartsColumn]);
        setCell(slotTable, row, TimestampFaultsColumn,
                count(figures.timestampNotIncreasing + figures.timestampClockDisagreement),
                fault[TimestampFaultsColumn]);
        setCell(slotTable, row, JitterColumn,
                QStringLiteral("%1 / %2")
                    .arg(figures.jitterAgainstTimestamps, 0, 'f', 0)
                    .arg(figures.jitterAgainstTimestampsHighPercentile, 0, 'f', 0),
                fault[JitterColumn]);
        const LatencySummary& latency = s.latency[slot];
        setCell(slotTable, row, LatencyColumn,
                latency.count == 0
                    ? unknown
                    : QStringLiteral("%1 / %2")
                          .arg(static_cast<double>(latency.median) * 1e-3, 0, 'f', 1)
                          .arg(static_cast<double>(latency.highPercentile) * 1e-3, 0, 'f', 1));
        setCell(slotTable, row, NotRequestedColumn, count(figures.notRequested));
        setCell(
            slotTable, row, ViewerDropsColumn, count(s.viewerDrops[slot]),
            countFault(s.viewerDrops[slot], "reports this window dropped because it fell behind"));
        setCell(slotTable, row, OutliersColumn, count(figures.outliers), fault[OutliersColumn]);
    }
    for (std::size_t i = 0; i < kDiscardReasonCount; ++i)
        setCell(discardTable, 0, static_cast<int>(i), count(link.discarded[i]));
    setCell(discardTable, 0, static_cast<int>(kDiscardReasonCount), count(link.unexpectedVersion));
    const std::vector<std::string> warning =
        receiveBufferWarning({link.receiveBufferAsked, link.receiveBufferGranted});
    QString told;
    for (const std::string& line : warning)
        told += (told.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromStdString(line);
    if (bufferWarning->text() != told)
        bufferWarning->setText(told);
    bufferWarning->setVisible(!told.isEmpty());
    // Figures that widened a column widen the window with them, unless the user sized it.
    if (sized && size() == autoSize &&
        slotTable->horizontalHeader()->length() > slotTable->viewport()->width())
        sizeToTable();
}

void LinkHealthWindow::showEvent(QShowEvent* event) {
    refresh();
    refreshTimer->start(refreshInterval);
    QWidget::showEvent(event);
    if (!sized) {
        // Wide enough for every column once the first figures are in; later the user decides.
        sized = true;
        sizeToTable();
    }
}

void LinkHealthWindow::sizeToTable() {
    slotTable->resizeColumnsToContents();
    discardTable->resizeColumnsToContents();
    // The tables' own widths: headers, sections and frames; the layout adds its margins.
    const auto tableWidth = [](const QTableWidget* table) {
        return table->verticalHeader()->width() + table->horizontalHeader()->length() +
               2 * table->frameWidth();
    };
    const QMargins margins = layout()->contentsMargins();
    QSize size =
        sizeHint().expandedTo(QSize(std::max(tableWidth(slotTable), tableWidth(discardTable)) +
                                        margins.left() + margins.right(),
                                    0));
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableSize());
    resize(size);
    autoSize = this->size();
}

void LinkHealthWindow::hideEvent(QHideEvent* event) {
    // A hidden window takes no samples; its cells keep their last figures until the next show
    // refreshes them.
    refreshTimer->stop();
    QWidget::hideEvent(event);
}

} // namespace nem
