#pragma once
// The "What these lines mean" window: the report legend as a table (line, label, meaning, unit)
// under a note on what clicking a preview does. Non-modal; closing it only hides it.
//
// Threading: GUI thread only.

#include <QWidget>

class QTableWidget;

namespace nem {

class ReportLegendWindow : public QWidget {
    Q_OBJECT

public:
    // Columns of the table, left to right.
    enum Column : int { LineColumn, LabelColumn, MeaningColumn, UnitColumn, ColumnCount };

    // A top-level window owned by `parent`.
    explicit ReportLegendWindow(QWidget* parent);

private:
    QTableWidget* table = nullptr;
};

} // namespace nem
