#include "MotionAxesWindow.h"

#include "AxisVerdict.h"
#include "PreviewPicture.h"
#include "ReportAxisSample.h"

#include <QClipboard>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStringList>
#include <QTableWidget>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

namespace nem {

namespace {

constexpr int progressSteps = 1000; // the progress bar's range

// The length is passed along because a string_view need not end in a zero.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The timer brings mostly the same text ten times a second; leaving an equal text alone also keeps
// a selection the user has made in the label.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

// The text as it fits in `lines` word-wrapped lines of `width` pixels: itself when it fits;
// otherwise its first lines, broken where they wrap, the last one ending in an ellipsis, and
// *cut set.
QString fitToLines(const QString& text, const QFont& font, int width, int lines, bool* cut) {
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    int rest = 0; // where the text not yet shown begins
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (shown.size() == lines - 1)
            break;
        shown << laidOut.mid(line.textStart(), line.textLength()).trimmed();
        rest = line.textStart() + line.textLength();
    }
    layout.endLayout();
    QString last = laidOut.mid(rest).trimmed();
    last.replace(QChar::LineSeparator, QLatin1Char(' '));
    const QString elided = QFontMetrics(font).elidedText(last, Qt::ElideRight, width);
    *cut = elided != last;
    if (!*cut)
        return text;
    shown << elided;
    return shown.join(QLatin1Char('\n'));
}

// Shows the text in the label's reserved lines; the whole text is in the tooltip when it does
// not fit.
void setFittedText(QLabel* label, const QString& text, int lines) {
    bool cut = false;
    const QString shown =
        fitToLines(text, label->font(), label->contentsRect().width(), lines, &cut);
    setTextIfChanged(label, shown);
    const QString tip = cut ? text : QString();
    if (label->toolTip() != tip)
        label->setToolTip(tip);
}

// A word-wrapped label of a fixed width and a height of `lines` lines, so that its text changing
// moves nothing around it.
void reserveLines(QLabel* label, int width, int lines) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QMargins margins = label->contentsMargins();
    label->setFixedSize(width + margins.left() + margins.right(),
                        lines * QFontMetrics(label->font()).lineSpacing() + margins.top() +
                            margins.bottom());
}

// Leaves out Qt::ItemIsEditable, so cells can be selected but not changed. The caller hands the
// new item to the table, which then owns it.
QTableWidgetItem* cellItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

MotionAxesWindow::MotionAxesWindow(std::size_t slot, QWidget* parent)
    : QWidget(parent, Qt::Window), slotIndex(slot) {
    setObjectName(QStringLiteral("motionAxesWindow%1").arg(slot));
    setWindowTitle(QStringLiteral("Motion axes: slot %1").arg(slot));
    // The main window alone decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);

    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("posePicture"));
    picture->setFixedSize(pictureSize);
    stepLabel = new QLabel(this);
    stepLabel->setObjectName(QStringLiteral("stepLabel"));
    instructionLabel = new QLabel(this);
    instructionLabel->setObjectName(QStringLiteral("instructionLabel"));
    QFont bold = instructionLabel->font();
    bold.setBold(true);
    instructionLabel->setFont(bold);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const int columnWidth = QFontMetrics(font()).averageCharWidth() * columnChars;
    reserveLines(instructionLabel, columnWidth, instructionLines);
    reserveLines(statusLabel, columnWidth, statusLines);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, progressSteps);
    repeatButton = new QPushButton(QStringLiteral("Repeat step"), this);
    repeatButton->setObjectName(QStringLiteral("repeatStepButton"));
    repeatButton->setToolTip(QStringLiteral("Go back one step: put the controller back as it was "
                                            "before that step and do it again"));
    startAgainButton = new QPushButton(QStringLiteral("Start again"), this);
    startAgainButton->setObjectName(QStringLiteral("startAgainButton"));
    connect(repeatButton, &QPushButton::clicked, this, &MotionAxesWindow::repeatStep);
    connect(startAgainButton, &QPushButton::clicked, this, &MotionAxesWindow::startAgain);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(repeatButton);
    buttons->addWidget(startAgainButton);
    buttons->addStretch(1);
    auto* stepColumn = new QVBoxLayout;
    stepColumn->addWidget(stepLabel);
    stepColumn->addWidget(instructionLabel);
    stepColumn->addWidget(statusLabel);
    stepColumn->addWidget(progressBar);
    stepColumn->addLayout(buttons);
    stepColumn->addStretch(1);
    auto* stepPart = new QHBoxLayout;
    stepPart->addWidget(picture, 0, Qt::AlignTop);
    stepPart->addLayout(stepColumn, 1);

    verdictPart = new QWidget(this);
    verdictPart->setObjectName(QStringLiteral("verdictPart"));
    outcomeLabel = new QLabel(verdictPart);
    outcomeLabel->setObjectName(QStringLiteral("outcomeLabel"));
    outcomeLabel->setFont(bold);
    verdictTable = new QTableWidget(0, ColumnCount, verdictPart);
    verdictTable->setObjectName(QStringLiteral("verdictTable"));
    verdictTable->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Expected"),
                                             QStringLiteral("Actual"), QStringLiteral("Result")});
    verdictTable->verticalHeader()->hide();
    verdictTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    verdictTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    verdictTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    verdictTable->horizontalHeader()->setStretchLastSection(true);
    verdictTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Room for the usual verdict's rows; a longer one scrolls.
    verdictTable->setMinimumHeight((verdictRows + 1) *
                                       verdictTable->verticalHeader()->defaultSectionSize() +
                                   2 * verdictTable->frameWidth());
    findingsText = new QPlainTextEdit(verdictPart);
    findingsText->setObjectName(QStringLiteral("findingsText"));
    findingsText->setReadOnly(true);
    findingsText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    findingsText->setLineWrapMode(QPlainTextEdit::NoWrap);
    findingsText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    findingsText->setMinimumHeight(findingsLines * findingsText->fontMetrics().lineSpacing());
    copyButton = new QPushButton(QStringLiteral("Copy"), verdictPart);
    copyButton->setObjectName(QStringLiteral("copyButton"));
    copyButton->setToolTip(QStringLiteral("Copy the verdict as text"));
    connect(copyButton, &QPushButton::clicked, this, &MotionAxesWindow::copyVerdict);
    auto* copyRow = new QHBoxLayout;
    copyRow->addStretch(1);
    copyRow->addWidget(copyButton);
    auto* verdictLayout = new QVBoxLayout(verdictPart);
    verdictLayout->setContentsMargins(0, 0, 0, 0);
    verdictLayout->addWidget(outcomeLabel);
    verdictLayout->addWidget(verdictTable);
    verdictLayout->addWidget(findingsText, 1);
    verdictLayout->addLayout(copyRow);

    // The verdict's place is kept from the start, so that it comes without the window growing.
    auto* verdictWaiting = new QLabel(
        QStringLiteral("The verdict on every axis shows here once every step is seen."), this);
    verdictWaiting->setObjectName(QStringLiteral("verdictWaiting"));
    verdictWaiting->setAlignment(Qt::AlignCenter);
    verdictWaiting->setEnabled(false);
    verdictArea = new QStackedWidget(this);
    verdictArea->setObjectName(QStringLiteral("verdictArea"));
    verdictArea->addWidget(verdictWaiting);
    verdictArea->addWidget(verdictPart);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(stepPart);
    layout->addWidget(verdictArea, 1);
    layout->activate();
    QSize size = sizeHint().expandedTo(minimumSizeHint());
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableSize());
    resize(size);

    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &MotionAxesWindow::refresh);
    refresh();
}

// Feeds the guide only; the widgets follow at the next timer tick, however many reports arrive in
// between.
void MotionAxesWindow::addReport(const PadReportData& report, double arrivalSeconds) {
    if (!isVisible())
        return;
    axisGuide.add(axisSampleOf(report, arrivalSeconds));
    // Silence is timed on this clock and not by arrivalSeconds, whose origin is up to the caller.
    lastReport = std::chrono::steady_clock::now();
    changed = true;
}

// Draws a pose on first use and keeps it, since its matrix comes from a simulated run through the
// motion analysis: FaceDown takes 8 simulated seconds, or 2000 reports at 4 ms. The pose's numeric
// value is the array index, so the enumerators must stay within kPreviewPoseCount.
const QPixmap& MotionAxesWindow::posePicture(PreviewPose pose) {
    QPixmap& cached = pictures[static_cast<std::size_t>(pose)];
    if (cached.isNull())
        cached = QPixmap::fromImage(drawPreviewPicture(previewMatrixInPose(pose), pictureSize));
    return cached;
}

QString MotionAxesWindow::statusLine() const {
    const GuideEvidence& evidence = axisGuide.evidence();
    if (evidence.reportCount == 0)
        return QStringLiteral("Waiting for reports from slot %1: tick box %2 under \"Request "
                              "data\" and press Start")
            .arg(slotIndex)
            .arg(slotIndex + 1); // the form's boxes count from 1
    const auto silent = std::chrono::steady_clock::now() - lastReport;
    if (!axisGuide.done() && silent >= silenceNotice) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
        return QStringLiteral("No reports from slot %1 for %2 s: is the server still sending?")
            .arg(slotIndex)
            .arg(seconds);
    }
    if (axisGuide.stepIndex() >= kGuideStepCount)
        return QStringLiteral("Every step seen: copy the verdict for a bug report, or start again");
    QString line = fromUtf8(axisGuide.status());
    if (evidence.nonFiniteReports > 0 && !axisGuide.done())
        line += QStringLiteral("\n%1 reports with NaN or infinite motion values left out: no "
                               "verdict can be given")
                    .arg(evidence.nonFiniteReports);
    return line;
}

void MotionAxesWindow::refresh() {
    const std::size_t step = axisGuide.stepIndex();
    const bool stopped = !axisGuide.evidence().stopReason.empty();
    const bool finished = axisGuide.done();

    setFittedText(statusLabel, statusLine(), statusLines);
    if (!changed)
        return;
    changed = false;

    const PreviewPose pose = guideStepPose(step);
    picture->setPixmap(posePicture(pose));
    picture->setToolTip(fromUtf8(previewPoseInfo(pose).description));
    QString stepText;
    if (stopped)
        stepText = QStringLiteral("Stopped at step %1 of %2").arg(step + 1).arg(kGuideStepCount);
    else if (finished)
        stepText = QStringLiteral("Done: all %1 steps").arg(kGuideStepCount);
    else
        stepText = QStringLiteral("Step %1 of %2 (%3)")
                       .arg(step + 1)
                       .arg(kGuideStepCount)
                       .arg(fromUtf8(axisGuide.stepName()));
    setTextIfChanged(stepLabel, stepText);
    setFittedText(instructionLabel, fromUtf8(axisGuide.instruction()), instructionLines);
    progressBar->setValue(static_cast<int>(std::lround(axisGuide.progress() * progressSteps)));
    repeatButton->setEnabled(!stopped && step > 0);

    if (finished && !verdictShown) {
        showVerdict(axisGuide.verdict());
    } else if (!finished && verdictShown) {
        verdictShown = false;
        shownVerdictText.clear();
        verdictArea->setCurrentIndex(0);
    }
}

void MotionAxesWindow::showVerdict(const AxisVerdict& verdict) {
    verdictShown = true;
    QString text = fromUtf8(renderVerdictText(verdict));
    if (!verdict.evidence.empty()) {
        text += QStringLiteral("\nMeasured:\n");
        for (const std::string& line : verdict.evidence)
            text += fromUtf8(line) + QLatin1Char('\n');
    }
    shownVerdictText = text;

    switch (verdict.outcome) {
    case AxisOutcome::AllRight:
        outcomeLabel->setText(QStringLiteral("Verdict: all axes right"));
        outcomeLabel->setStyleSheet(QStringLiteral("color: darkgreen"));
        break;
    case AxisOutcome::Findings:
        outcomeLabel->setText(QStringLiteral("Verdict: findings"));
        outcomeLabel->setStyleSheet(QStringLiteral("color: darkred"));
        break;
    case AxisOutcome::NoVerdict:
        outcomeLabel->setText(QStringLiteral("No verdict"));
        outcomeLabel->setStyleSheet(QString());
        break;
    }

    verdictTable->setRowCount(static_cast<int>(verdict.rows.size()));
    QFont wrongFont = verdictTable->font();
    wrongFont.setBold(true);
    for (std::size_t i = 0; i < verdict.rows.size(); ++i) {
        const AxisRow& row = verdict.rows[i];
        const int r = static_cast<int>(i);
        verdictTable->setItem(r, FieldColumn, cellItem(fromUtf8(row.field)));
        verdictTable->setItem(r, ExpectedColumn, cellItem(fromUtf8(row.expected)));
        verdictTable->setItem(
            r, ActualColumn,
            cellItem(row.judged ? fromUtf8(row.actual) : QStringLiteral("not judged")));
        QTableWidgetItem* result = cellItem(!row.judged ? QStringLiteral("-")
                                            : row.ok    ? QStringLiteral("ok")
                                                        : QStringLiteral("WRONG"));
        if (row.judged && !row.ok) {
            result->setForeground(Qt::red);
            result->setFont(wrongFont);
        }
        verdictTable->setItem(r, ResultColumn, result);
    }
    verdictTable->setVisible(!verdict.rows.empty());

    QStringList lines;
    for (const std::string& finding : verdict.findings)
        lines << fromUtf8(finding);
    if (!verdict.evidence.empty()) {
        lines << QString() << QStringLiteral("Measured:");
        for (const std::string& line : verdict.evidence)
            lines << fromUtf8(line);
    }
    findingsText->setPlainText(lines.join(QLatin1Char('\n')));
    verdictArea->setCurrentWidget(verdictPart);
}

QString MotionAxesWindow::verdictText() const {
    return shownVerdictText;
}

// Replacing the guide drops all its evidence. lastReport may keep its old time, because statusLine
// looks at the report count first.
void MotionAxesWindow::startAgain() {
    axisGuide = AxisGuide{};
    changed = true;
    refresh();
}

// Also works after the last step: once the guide is no longer done, refresh takes the verdict
// away.
void MotionAxesWindow::repeatStep() {
    axisGuide.repeatStep();
    changed = true;
    refresh();
}

void MotionAxesWindow::copyVerdict() {
    // Without a verdict the clipboard keeps what it holds.
    if (!shownVerdictText.isEmpty())
        QGuiApplication::clipboard()->setText(shownVerdictText);
}

void MotionAxesWindow::showEvent(QShowEvent* event) {
    // Reports that came while it was closed were not seen: an unfinished guide cannot go on.
    if (!axisGuide.done() && axisGuide.evidence().reportCount > 0)
        axisGuide = AxisGuide{};
    // Forces a full update, as the guide may just have been replaced. A finished guide is kept, so
    // its verdict is still there on reopening.
    changed = true;
    refresh();
    refreshTimer->start(refreshInterval);
    QWidget::showEvent(event);
}

void MotionAxesWindow::hideEvent(QHideEvent* event) {
    // A hidden window takes no reports, so there is nothing to refresh until showEvent starts the
    // timer again.
    refreshTimer->stop();
    QWidget::hideEvent(event);
}

} // namespace nem
