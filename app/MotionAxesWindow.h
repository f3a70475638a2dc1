#pragma once
// The "Motion axes" window of one controller slot: it walks the person holding the controller
// through the motion-axes guide, one step at a time (a picture of the pose as the slot's preview
// shows it, one line of instruction, what the guide sees, progress), and ends with the verdict on
// every axis, expected against actual, copyable as text. Non-modal; closing it only hides it, and
// an unfinished guide starts again when it is shown again.
//
// Threading: GUI thread only. The main window hands it the slot's reports where it feeds the
// slot's motion analysis.

#include "AxisGuide.h"
#include "PadRecords.h"
#include "PosePreview.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstddef>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace nem {

class MotionAxesWindow : public QWidget {
    Q_OBJECT

public:
    // Columns of the verdict table, left to right.
    enum Column : int { FieldColumn, ExpectedColumn, ActualColumn, ResultColumn, ColumnCount };

    static constexpr int refreshInterval = 100;   // milliseconds
    static constexpr QSize pictureSize{240, 160}; // pixels
    // Reports stopping for this long is said on the status line.
    static constexpr std::chrono::seconds silenceNotice{2};
    // Room the layout keeps whatever is shown, so that nothing moves while the guide runs: the
    // step column's width, the instruction's and the status's lines (a longer text is cut, whole
    // in its tooltip), and the verdict's table rows and findings lines (more scroll).
    static constexpr int columnChars = 72;
    static constexpr int instructionLines = 2;
    static constexpr int statusLines = 4;
    static constexpr int verdictRows = 9;
    static constexpr int findingsLines = 5;

    // A top-level window for the slot (0..3) owned by `parent`.
    MotionAxesWindow(std::size_t slot, QWidget* parent);

    std::size_t slot() const { return slotIndex; }

    // Feeds one of the slot's reports, arrived at `arrivalSeconds` (any fixed origin). Reports
    // are taken only while the window is shown.
    void addReport(const PadReportData& report, double arrivalSeconds);
    const AxisGuide& guide() const { return axisGuide; }

    // Shows the guide's present state; runs by itself while the window is shown.
    void refresh();
    // The verdict as plain text, as Copy puts it on the clipboard; empty until there is one.
    QString verdictText() const;

public Q_SLOTS:
    // Forgets everything and begins again at the first step.
    void startAgain();
    // Goes back one step.
    void repeatStep();
    // Puts verdictText on the clipboard.
    void copyVerdict();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const QPixmap& posePicture(PreviewPose pose);
    void showVerdict(const AxisVerdict& verdict);
    QString statusLine() const;

    std::size_t slotIndex;
    AxisGuide axisGuide;
    bool changed = true;       // the guide moved since the last refresh
    bool verdictShown = false; // the verdict part holds the present verdict
    QString shownVerdictText;  // plain text of the verdict shown
    std::size_t reportsSinceShown = 0;
    std::chrono::steady_clock::time_point lastReport; // when the latest report was fed
    std::array<QPixmap, kPreviewPoseCount> pictures;  // drawn when first shown

    QLabel* picture = nullptr;
    QLabel* stepLabel = nullptr;
    QLabel* instructionLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* repeatButton = nullptr;
    QPushButton* startAgainButton = nullptr;
    QStackedWidget* verdictArea = nullptr; // a placeholder until the verdict comes
    QWidget* verdictPart = nullptr;
    QLabel* outcomeLabel = nullptr;
    QTableWidget* verdictTable = nullptr;
    QPlainTextEdit* findingsText = nullptr;
    QPushButton* copyButton = nullptr;
    QTimer* refreshTimer = nullptr;
};

} // namespace nem
