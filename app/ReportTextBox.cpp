#include "ReportTextBox.h"

#include "PlainTextEditInternals.h"
#include "ReportTextPainter.h"
#include "ReportTextPlan.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPlainTextDocumentLayout>
#include <QRegion>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nem {

namespace {

QString fromLatin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The plain-text layout of a report box. A tick's edits replace characters inside blocks, all
// within one edit of the document; each changed block is handled as decided for it: laid out
// at once, left to be laid out when it is next drawn, or kept as it is. No repaint is asked
// for: the caller repaints what changed. Every other change goes the ordinary way.
class ReportDocumentLayout final : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    enum class Edit : std::uint8_t { none, layOutNow, layOutWhenDrawn, keepLayout };
    // Starts a tick's edits of a document of `blocks` blocks.
    void beginTick(int blocks) {
        decisions.assign(static_cast<std::size_t>(blocks), Edit::none);
        inTick = true;
    }
    // How the block's change is to be handled.
    void decide(int blockNumber, Edit edit) {
        decisions[static_cast<std::size_t>(blockNumber)] = edit;
    }
    // Ends the tick's edits, after the document's edit ended.
    void finishTick() {
        inTick = false;
        decisions.clear();
    }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override {
        if (!inTick) {
            // Blocks laid out anew, for a new font for one, get new glyph places.
            const QTextBlock last = document()->findBlock(from + charsAdded);
            for (QTextBlock b = document()->findBlock(from); b.isValid(); b = b.next()) {
                ReportTextPainter::forgetPlaces(b);
                if (b == last)
                    break;
            }
            QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
            return;
        }
        // The ordinary handling lays every block of the range out at once and asks for a
        // repaint of all of them, and of the whole box where the range reaches into another
        // block, as it does for the edits of several lines.
        const QTextBlock last = document()->findBlock(from + charsAdded);
        for (QTextBlock block = document()->findBlock(from); block.isValid();
             block = block.next()) {
            const auto number = static_cast<std::size_t>(block.blockNumber());
            const Edit edit = number < decisions.size() ? decisions[number] : Edit::none;
            // A block whose characters all kept their places keeps its lines (the document
            // drops the layout's shaped glyphs at any edit, not its lines); the others are laid
            // out again, at once or when next drawn.
            if (edit == Edit::layOutNow || edit == Edit::layOutWhenDrawn) {
                block.clearLayout();
                ReportTextPainter::forgetPlaces(block);
                // Laid out at once, the block also tells the view when the document's size
                // changed.
                if (edit == Edit::layOutNow)
                    ensureBlockLayout(block);
            }
            if (block == last)
                break;
        }
    }

private:
    std::vector<Edit> decisions; // by block number
    bool inTick = false;
};

// QTextLayout drops a block's shaped glyphs once the block is laid out, so every repaint of a
// line shapes it again; kept, a repaint only draws them. Blocks keep their layout objects while
// their text is replaced in place, so this is needed once per block.
void keepShapedGlyphs(QTextDocument& document) {
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
}

// The line of a laid-out block that holds the position, the last line for the block's end. As
// QTextLayout::lineForTextPosition, but without going back to the characters for the end,
// which a layout whose characters changed in place would analyse again.
QTextLine lineHolding(const QTextLayout& layout, int position) {
    const int count = layout.lineCount();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (position < line.textStart() + line.textLength())
            return line;
    }
    return count > 0 ? layout.lineAt(count - 1) : QTextLine();
}

// Runs of changed cells at most this many cells apart are repainted as one.
constexpr int joinedGap = 3;

// The cells of each run of changed characters of a line of one row whose characters keep their
// places, widened by the margin: rectangles of the row's height, apart and in order, as a region
// takes them at once. Where each character's glyph goes is what the box's painter kept for the
// line; without it, the whole row.
QRegion changedCells(const QTextLine& line, std::span<const CharacterRun> runs,
                     const QPointF* origins, qreal originX, qreal top,
                     ReportTextPainter::InkMargins margin, qreal cellWidth, int rowWidth) {
    // The row's own height only: a line's glyphs lie within it, and rows reaching into each
    // other would cut the region into bands of many more rectangles, each one more copy for the
    // window system when the window is shown.
    const auto rowTop = static_cast<int>(std::floor(top + line.y()));
    const auto rowBottom = static_cast<int>(std::ceil(top + line.y() + line.height()));
    if (origins == nullptr)
        return QRegion(0, rowTop, rowWidth, rowBottom - rowTop);
    QVarLengthArray<QRect, 32> cells;
    for (const CharacterRun& run : runs) {
        const std::size_t first = run.from;
        const std::size_t last = run.to - 1;
        const int x0 = static_cast<int>(std::floor(originX + origins[first].x())) - margin.left;
        const int x1 =
            static_cast<int>(std::ceil(originX + origins[last].x() + cellWidth)) + margin.right;
        // Runs a few cells apart are repainted as one: a few more glyphs cost less than one
        // more rectangle to clip to and copy.
        if (!cells.isEmpty() && x0 <= cells.back().right() + 1 + joinedGap * cellWidth)
            cells.back().setRight(std::max(cells.back().right(), x1 - 1));
        else
            cells.append(QRect(x0, rowTop, x1 - x0, rowBottom - rowTop));
    }
    QRegion region;
    region.setRects(cells.constData(), static_cast<int>(cells.size()));
    return region;
}

// Adds to `damage` the cells of each run of changed characters of a wrapped block whose
// characters keep their places: a run within one row, its cells widened by the margin; a run
// across a line break, or not knowing the places, the whole width of the rows it spans.
void addChangedRows(QRegion& damage, const QTextLayout& layout, std::span<const CharacterRun> runs,
                    const QPointF* origins, qreal originX, qreal top,
                    ReportTextPainter::InkMargins margin, qreal cellWidth, int rowWidth) {
    for (const CharacterRun& run : runs) {
        const QTextLine first = lineHolding(layout, static_cast<int>(run.from));
        const QTextLine last = lineHolding(layout, static_cast<int>(run.to));
        const bool oneLine = first.lineNumber() == last.lineNumber() && origins != nullptr;
        const qreal left = oneLine ? originX + origins[run.from].x() - margin.left : 0.0;
        const qreal right =
            oneLine ? originX + origins[run.to - 1].x() + cellWidth + margin.right : rowWidth;
        damage += QRectF(QPointF(left, top + first.y() - 1),
                         QPointF(right, top + last.y() + last.height() + 1))
                      .toAlignedRect();
    }
}

// The whole text set at once, every block laid out anew.
void setWholeText(QPlainTextEdit& box, std::string_view text) {
    box.setPlainText(fromLatin1(text));
    keepShapedGlyphs(*box.document());
}

} // namespace

void prepareReportTextBox(QPlainTextEdit& box) {
    auto* document = new QTextDocument(&box);
    auto* layout = new ReportDocumentLayout(document);
    layout->setPaintDevice(box.viewport());
    document->setDocumentLayout(layout);
    document->setDefaultFont(box.font());
    document->setPlainText(box.toPlainText());
    box.setDocument(document);
    // Lines are replaced in place every tick; an undo stack would only grow.
    box.setUndoRedoEnabled(false);
    keepShapedGlyphs(*document);
    if (box.findChild<ReportTextPainter*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        new ReportTextPainter(box);
}

void showReportText(QPlainTextEdit& box, std::string_view shown, std::string_view text) {
    const ReportTextPlan plan = planReportText(shown, text);
    QTextDocument* const document = box.document();
    if (plan.setWhole || document->blockCount() != plan.lines) {
        setWholeText(box, text);
        return;
    }

    // Each changed line has only its changed span replaced, as one edit of one block: the
    // document layout lays out just that block again and keeps every other block's layout, and
    // only what changed in view is repainted.
    auto* const layout = dynamic_cast<ReportDocumentLayout*>(document->documentLayout());
    if (layout == nullptr) {
        box.setPlainText(fromLatin1(text));
        return;
    }
    const QSizeF sizeBefore = layout->documentSize();
    const bool fixedPitch = QFontInfo(box.font()).fixedPitch();
    // A glyph may reach a little beyond its cell; the margin takes its edge along. How far the
    // box's painter knows from the font's glyphs; before it has painted, half a cell and more.
    const auto* const painter =
        box.findChild<const ReportTextPainter*>(QString(), Qt::FindDirectChildrenOnly);
    const std::optional<ReportTextPainter::InkMargins> painted =
        painter != nullptr ? painter->inkMargins() : std::nullopt;
    const int someMargin = painted ? 0 : 1 + QFontMetrics(box.font()).averageCharWidth() / 2;
    const ReportTextPainter::InkMargins margin =
        painted.value_or(ReportTextPainter::InkMargins{someMargin, someMargin});
    const int viewportWidth = box.viewport()->width();
    const qreal cellWidth = QFontMetricsF(box.font()).horizontalAdvance(QLatin1Char('0'));
    // The blocks in view, the others need no repaint, and where the first of them lies, as the
    // box's painting places them: from the first block in view down by each block's height. No
    // line is shaped for it (a position from the cursor would shape the line).
    const QTextBlock topBlock = PlainTextEditInternals::firstVisible(box);
    const int firstInView = topBlock.blockNumber();
    const int viewportHeight = box.viewport()->height();
    const QPointF topOffset = PlainTextEditInternals::offset(box);
    qreal blockTop = topOffset.y();
    QRegion damage;
    bool setWhole = false;
    // Blocks in view laid out again for their change, and where their change starts.
    struct Relaid {
        QTextBlock block;
        std::size_t first = 0;
        qreal originX = 0;
        qreal top = 0;
    };
    std::vector<Relaid> relaid;
    QTextCursor cursor(document);
    // One edit for the whole tick: the document and its layout finish it once.
    layout->beginTick(plan.lines);
    // The text cursor and selection move with the edits where an edit meets them, which the
    // user's selection repaints do not follow.
    const int anchorBefore = box.textCursor().anchor();
    const int positionBefore = box.textCursor().position();
    cursor.beginEditBlock();
    QTextBlock block = document->firstBlock();
    auto change = plan.changes.begin();
    for (int i = 0; change != plan.changes.end(); ++i, block = block.next()) {
        // Where this block lies in the viewport while it lies in view, from the layouts as
        // they were before this tick's edits (those below an edit in place do not move).
        const bool inView = i >= firstInView && blockTop < viewportHeight;
        const QPointF layoutOrigin = QPointF(topOffset.x(), blockTop) + block.layout()->position();
        const qreal originX = layoutOrigin.x();
        const qreal top = layoutOrigin.y();
        if (inView)
            blockTop += layout->blockBoundingRect(block).height();
        if (change->line != i)
            continue;
        const LineChange& changed = *change++;
        if (block.length() - 1 != static_cast<int>(changed.shownLength)) {
            setWhole = true; // the box holds something else
            break;
        }
        const int position = block.position();
        QTextLayout* const blockLayout = block.layout();
        // A block whose characters keep their places keeps its layout: in view, the box's
        // painter draws the new characters at its places, and where the change shows is known
        // from it; out of view, it is laid out when it comes into view. Any other change is laid
        // out at once, in view or not: the line count of a wrapped block may change with it,
        // and the box's scroll range and the places of the blocks below go by that count. A
        // block out of view may have no layout, but the document keeps its line count.
        const int rows = inView ? blockLayout->lineCount() : block.lineCount();
        const bool inPlace = editedInPlace(changed, fixedPitch, rows);
        if (inPlace && inView) {
            // Every character keeps its cell: only the cells whose character changed are
            // repainted, each run of them with the margin around it.
            const QPointF* const origins = ReportTextPainter::glyphOrigins(block);
            if (rows == 1)
                damage += changedCells(blockLayout->lineAt(0), plan.runsOf(changed), origins,
                                       originX, top, margin, cellWidth, viewportWidth);
            else
                addChangedRows(damage, *blockLayout, plan.runsOf(changed), origins, originX, top,
                               margin, cellWidth, viewportWidth);
        }
        // In view, the layout is kept for the painter; out of view, the block is laid out when
        // it comes into view.
        layout->decide(i, !inPlace ? ReportDocumentLayout::Edit::layOutNow
                          : inView ? ReportDocumentLayout::Edit::keepLayout
                                   : ReportDocumentLayout::Edit::layOutWhenDrawn);
        // The new span goes in after the old one, which then goes: an end of the user's
        // selection inside the old span comes to its start, rather than being pushed past the
        // new span by text put in where it stands (so a selection never grows by a tick). Placed
        // inside the edit, the cursor does not lay the block out to find its x.
        const int spanStart = position + static_cast<int>(changed.first);
        const int spanEnd = spanStart + static_cast<int>(changed.removed);
        cursor.setPosition(spanEnd);
        cursor.insertText(fromLatin1(changed.inserted));
        cursor.setPosition(spanStart);
        cursor.setPosition(spanEnd, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (!inPlace && inView)
            relaid.push_back({block, changed.first, originX, top});
    }
    // The document layout does what was decided for each block when the edit ends.
    cursor.endEditBlock();
    layout->finishTick();
    for (const Relaid& r : relaid) {
        // Laid out again by now: the rest of the line moved, or the block has several lines,
        // whose breaks may have moved. Lines below move only when the block's height changed,
        // which repaints everything.
        const QTextLayout* const blockLayout = r.block.layout();
        const qreal left = blockLayout->lineCount() == 1
                               ? r.originX +
                                     blockLayout->lineAt(0).cursorToX(static_cast<int>(r.first)) -
                                     margin.left
                               : 0.0;
        damage +=
            QRectF(QPointF(left, r.top - 1),
                   QPointF(viewportWidth, r.top + layout->blockBoundingRect(r.block).height() + 1))
                .toAlignedRect();
    }
    if (setWhole) {
        setWholeText(box, text);
        return;
    }
    const QSizeF sizeAfter = layout->documentSize();
    if (sizeAfter != sizeBefore) {
        // A line wrapped or unwrapped, or the longest line changed: every line below may move.
        box.viewport()->update();
        return;
    }
    if (box.textCursor().anchor() != anchorBefore ||
        box.textCursor().position() != positionBefore) {
        // The selection shrank, or the cursor moved: what it covered is shown afresh.
        box.viewport()->update();
        return;
    }
    box.viewport()->update(damage);
}

} // namespace nem
