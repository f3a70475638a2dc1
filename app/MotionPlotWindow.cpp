#include "MotionPlotWindow.h"

#include "MotionPlotCsv.h"
#include "MotionPlotWidget.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <string>
#include <utility>

namespace nem {

namespace {

// The legend of the slots shown, each name in its line's colour.
QString legendText(std::size_t choice) {
    QString text;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        if (choice != kPlotAllSlots && choice != slot)
            continue;
        text += QStringLiteral("<span style=\"color:%1\">&#9632; slot %2</span>&nbsp;&nbsp;")
                    .arg(MotionPlotWidget::slotColor(slot).name())
                    .arg(slot);
    }
    return text + QStringLiteral("<span style=\"color:#e08000\">&#9474; lost</span>&nbsp;&nbsp;"
                                 "<span style=\"color:#c00000\">&#9475; restart</span>");
}

} // namespace

MotionPlotWindow::MotionPlotWindow(LinkSampler sampler, QWidget* parent)
    : QWidget(parent, Qt::Window), sampleLink(std::move(sampler)) {
    setWindowTitle(QStringLiteral("Motion plot"));
    setObjectName(QStringLiteral("motionPlotWindow"));

    slotBox = new QComboBox(this);
    slotBox->setObjectName(QStringLiteral("slotBox"));
    slotBox->addItem(QStringLiteral("All slots"));
    for (std::size_t slot = 0; slot < kSlotCount; ++slot)
        slotBox->addItem(QStringLiteral("Slot %1").arg(slot));
    spanBox = new QSpinBox(this);
    spanBox->setObjectName(QStringLiteral("spanBox"));
    spanBox->setRange(static_cast<int>(kPlotShortestSpan / 1'000'000),
                      static_cast<int>(kPlotLongestSpan / 1'000'000));
    spanBox->setSuffix(QStringLiteral(" s"));
    spanBox->setPrefix(QStringLiteral("last "));
    spanBox->setValue(defaultSpan);
    pauseButton = new QPushButton(QStringLiteral("Pause"), this);
    pauseButton->setObjectName(QStringLiteral("pauseButton"));
    pauseButton->setCheckable(true);
    pauseButton->setToolTip(QStringLiteral("Hold the moment shown; recording goes on, and "
                                           "resuming shows the live stream again"));
    auto* csvButton = new QPushButton(QStringLiteral("Export CSV\u2026"), this);
    csvButton->setObjectName(QStringLiteral("csvButton"));
    csvButton->setToolTip(QStringLiteral("The samples shown, one row each, units in the header"));
    auto* pngButton = new QPushButton(QStringLiteral("Export PNG\u2026"), this);
    pngButton->setObjectName(QStringLiteral("pngButton"));
    legend = new QLabel(legendText(kPlotAllSlots), this);
    legend->setObjectName(QStringLiteral("legend"));

    plotWidget = new MotionPlotWidget(motionPlot, this);
    plotWidget->setObjectName(QStringLiteral("plotWidget"));
    plotWidget->setSpan(std::int64_t{defaultSpan} * 1'000'000);

    auto* controls = new QHBoxLayout;
    controls->addWidget(slotBox);
    controls->addWidget(spanBox);
    controls->addWidget(pauseButton);
    controls->addWidget(csvButton);
    controls->addWidget(pngButton);
    controls->addStretch(1);
    controls->addWidget(legend);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(plotWidget, 1);

    connect(slotBox, &QComboBox::currentIndexChanged, this, &MotionPlotWindow::chooseSlots);
    connect(spanBox, &QSpinBox::valueChanged, this, [this](int seconds) {
        plotWidget->setSpan(std::int64_t{seconds} * 1'000'000);
        plotWidget->update();
    });
    connect(pauseButton, &QPushButton::toggled, this, &MotionPlotWindow::setPaused);
    connect(csvButton, &QPushButton::clicked, this, [this] {
        askAndExport(QStringLiteral("Export the plot's samples"), QStringLiteral("motion-plot.csv"),
                     QStringLiteral("CSV files (*.csv)"), &MotionPlotWindow::exportCsv);
    });
    connect(pngButton, &QPushButton::clicked, this, [this] {
        askAndExport(QStringLiteral("Export the plot as a picture"),
                     QStringLiteral("motion-plot.png"), QStringLiteral("PNG pictures (*.png)"),
                     &MotionPlotWindow::exportPng);
    });

    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &MotionPlotWindow::refresh);
}

PlotView MotionPlotWindow::shownView() const {
    return plotWidget->shownView();
}

void MotionPlotWindow::refresh() {
    if (sampleLink) {
        const LinkSnapshot link = sampleLink();
        for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
            const SlotLinkSnapshot& counts = link.perSlot[slot];
            motionPlot.noteLinkCounts(slot, counts.lost, counts.restarts, counts.lastArrival);
        }
    }
    // A paused plot shows the same moment: only a change of choice or size redraws it.
    if (!motionPlot.paused())
        plotWidget->followTime();
}

void MotionPlotWindow::setPaused(bool paused) {
    if (paused == motionPlot.paused())
        return;
    if (paused)
        motionPlot.pause(linkClockNow());
    else
        motionPlot.resume();
    pauseButton->setChecked(paused);
    pauseButton->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    plotWidget->update();
}

void MotionPlotWindow::chooseSlots(int index) {
    const std::size_t choice = index <= 0 ? kPlotAllSlots : static_cast<std::size_t>(index - 1);
    plotWidget->setSlotChoice(choice);
    legend->setText(legendText(choice));
    plotWidget->update();
}

bool MotionPlotWindow::exportCsv(const QString& path, QString* error) const {
    const std::string text = plotCsv(shownView());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.flush()) {
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool MotionPlotWindow::exportPng(const QString& path, QString* error) const {
    if (!plotWidget->grab().save(path, "PNG")) {
        if (error != nullptr)
            *error = QStringLiteral("the picture could not be written there");
        return false;
    }
    return true;
}

void MotionPlotWindow::askAndExport(const QString& title, const QString& fileName,
                                    const QString& filter,
                                    bool (MotionPlotWindow::*write)(const QString&, QString*)
                                        const) {
    const QString path = QFileDialog::getSaveFileName(this, title, fileName, filter);
    if (path.isEmpty())
        return;
    QString error;
    if (!(this->*write)(path, &error))
        QMessageBox::warning(this, title,
                             QStringLiteral("Could not write %1: %2.\nChoose a folder you can "
                                            "write to, or another file name.")
                                 .arg(path, error));
}

void MotionPlotWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshTimer->start(refreshInterval);
}

void MotionPlotWindow::hideEvent(QHideEvent* event) {
    refreshTimer->stop();
    QWidget::hideEvent(event);
}

} // namespace nem
