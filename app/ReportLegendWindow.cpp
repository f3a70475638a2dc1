#include "ReportLegendWindow.h"

#include "ReportLegend.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string_view>

namespace nem {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

ReportLegendWindow::ReportLegendWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("reportLegendWindow"));
    setWindowTitle(QStringLiteral("What these lines mean"));
    // The main window alone decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* note = new QLabel(fromUtf8(kPreviewClickMeaning), this);
    note->setObjectName(QStringLiteral("previewClickNote"));
    note->setWordWrap(true);

    const std::span<const ReportLegendEntry> legend = reportLegend();
    table = new QTableWidget(static_cast<int>(legend.size()), ColumnCount, this);
    table->setObjectName(QStringLiteral("legendTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Label"),
                                      QStringLiteral("Meaning"), QStringLiteral("Unit")});
    table->verticalHeader()->hide();
    table->setWordWrap(true);
    std::string_view line;
    for (int row = 0; row < table->rowCount(); ++row) {
        const ReportLegendEntry& entry = legend[static_cast<std::size_t>(row)];
        // Each line is named once, on its first row.
        table->setItem(row, LineColumn,
                       cell(entry.line == line ? QString() : fromUtf8(entry.line)));
        line = entry.line;
        // A label inside a field stands indented under the field's own.
        const QString label = fromUtf8(entry.label);
        table->setItem(row, LabelColumn,
                       cell(entry.field.empty() ? label : QStringLiteral("    ") + label));
        table->setItem(row, MeaningColumn, cell(fromUtf8(entry.meaning)));
        table->setItem(row, UnitColumn, cell(fromUtf8(entry.unit)));
    }
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(LineColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(LabelColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(MeaningColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(UnitColumn, QHeaderView::ResizeToContents);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setCurrentItem(nullptr); // nothing looks picked out when the window opens

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);

    auto* column = new QVBoxLayout(this);
    column->addWidget(note);
    column->addWidget(table, 1);
    column->addWidget(close, 0, Qt::AlignRight);
    resize(980, 720);
}

} // namespace nem
