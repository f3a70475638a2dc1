#pragma once
// The "Link health" window: per slot, how the server's reports reach this client (model,
// connection, battery, rates, loss, duplicates, reordering, restarts, timestamp faults, jitter,
// latency to the screen, reports for slots not asked for) and how many the window itself had to
// drop, with the datagrams the client discarded, by reason. A figure that shows a fault is
// highlighted and its tooltip says why; a slot that stopped reporting says so, its port
// information greyed as last seen once the server no longer renews it. Rows are the protocol's
// slots 0 to 3. Non-modal; it refreshes itself while shown, and fits its table.
//
// Threading: GUI thread only. The sampler it is given is called on the GUI thread and must
// return at once.

#include "LatencyHistogram.h"
#include "LinkFindings.h"
#include "LinkStatistics.h"
#include "PadRecords.h"
#include "ReportRing.h"

#include <QSize>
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
    // Per slot: whether its reports are asked for, and how long ago its port information came.
    std::array<SlotRequestEvidence, 4> requests{};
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
    // How a cell reads: plain; a fault, highlighted; or last seen, greyed as no longer live.
    enum class Mark : std::uint8_t { Plain, Fault, LastSeen };
    // Sets a cell's text, only when it changed, so an idle table does not repaint. A non-empty
    // `fault` highlights the cell and becomes its tooltip; an empty one clears both.
    static void setCell(QTableWidget* table, int row, int column, const QString& text,
                        const QString& fault = QString());
    // The same with the mark given: `note` is the tooltip of a fault or a last-seen cell.
    static void setMarkedCell(QTableWidget* table, int row, int column, const QString& text,
                              Mark mark, const QString& note);
    // The model, connection and battery cells of one slot, greyed once they are last seen.
    void showPort(int row, const std::optional<PadPortInfo>& port, const SlotLinkSnapshot& link,
                  const SlotRequestEvidence& request);
    // Wide enough for every column, within the screen: at the first show, and again as the
    // figures widen the columns until the user sizes the window.
    void sizeToTable();

    Sampler sample;
    QTableWidget* slotTable = nullptr;    // one row per slot
    QTableWidget* discardTable = nullptr; // one row: datagrams discarded, by reason
    QLabel* bufferWarning = nullptr;      // shown while the system gave less than asked
    QTimer* refreshTimer = nullptr;
    bool sized = false; // sized to its contents at the first show
    QSize autoSize;     // the size sizeToTable gave; another one is the user's
};

} // namespace nem
