#pragma once
// The "Link health" window: per slot, how the server's reports reach this client (model,
// connection, battery, rates, loss, duplicates, reordering, restarts, timestamp faults, jitter,
// latency to the screen, reports for slots not asked for) and how many the window itself had to
// drop, with the datagrams the client discarded, by reason. A figure that shows a fault is
// highlighted and its tooltip says why; a slot that stopped reporting says so. Rows are the
// protocol's slots 0 to 3. Non-modal; it refreshes itself while shown.
//
// Threading: GUI thread only. The sampler it is given is called on the GUI thread and must
// return at once.

#include "LatencyHistogram.h"
#include "LinkStatistics.h"
#include "PadRecords.h"
#include "ReportRing.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QTableWidget;
class QTimer;

namespace nem {

// Everything one refresh shows.
struct LinkHealthSample {
    LinkSnapshot link;                               // the client's statistics of the current run
    std::array<std::uint64_t, 4> viewerDrops{};      // per slot: dropped by the window this run
    std::array<std::optional<PadPortInfo>, 4> ports; // latest port information per slot
    // Per slot, this run: from each report's arrival to the first presented frame of the slot's
    // preview that shows it.
    std::array<LatencySummary, 4> latency{};
};

class LinkHealthWindow : public QWidget {
    Q_OBJECT

public:
    using Sampler = std::function<LinkHealthSample()>;

    // Columns of the slot table, left to right.
    enum Column : int {
        ModelColumn,
        ConnectionColumn,
        BatteryColumn,
        LinkColumn,
        ArrivalRateColumn,
        TimestampRateColumn,
        ReceivedColumn,
        LostColumn,
        DuplicatedColumn,
        ReorderedColumn,
        RestartsColumn,
        TimestampFaultsColumn,
        JitterColumn,
        LatencyColumn,
        NotRequestedColumn,
        ViewerDropsColumn,
        OutliersColumn,
        ColumnCount,
    };

    static constexpr int refreshInterval = 250; // milliseconds

    // A top-level window owned by `parent`; closing it only hides it.
    LinkHealthWindow(Sampler sampler, QWidget* parent);

    // Fills both tables from a new sample.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Sets a cell's text, only when it changed, so an idle table does not repaint. A non-empty
    // `fault` highlights the cell and becomes its tooltip; an empty one clears both.
    static void setCell(QTableWidget* table, int row, int column, const QString& text,
                        const QString& fault = QString());

    Sampler sample;
    QTableWidget* slotTable = nullptr;    // one row per slot
    QTableWidget* discardTable = nullptr; // one row: datagrams discarded, by reason
    QLabel* bufferWarning = nullptr;      // shown while the system gave less than asked
    QTimer* refreshTimer = nullptr;
    bool sized = false; // sized to its contents at the first show
};

} // namespace nem
