#include "ReportTextPainter.h"

#include "PlainTextEditInternals.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace nem {

// The glyph of each Latin-1 character in one font (0 for none), and how far its ink reaches
// from the glyph's origin, a pixel more each way for the edge's anti-aliasing.
struct ReportGlyphTable {
    QRawFont font;
    std::array<quint32, 256> glyphs{};
    std::array<float, 256> inkLeft{};  // from the origin, negative to the left
    std::array<float, 256> inkRight{}; // from the origin
    float farthestLeft = 0;            // the least of inkLeft
    float farthestRight = 0;           // the most of inkRight
    ReportTextPainter::InkMargins margins;

    void useFont(const QRawFont& wanted) {
        if (font == wanted)
            return;
        font = wanted;
        QString all(256, QChar());
        for (int c = 0; c < 256; ++c)
            all[c] = QChar(c);
        const QList<quint32> found = font.glyphIndexesForString(all);
        const QList<quint32> space = font.glyphIndexesForString(QStringLiteral(" "));
        const qreal advance =
            space.isEmpty() ? 0.0 : font.advancesForGlyphIndexes(space).value(0).x();
        margins = {};
        farthestLeft = 0;
        farthestRight = 0;
        for (std::size_t c = 0; c < glyphs.size(); ++c) {
            glyphs[c] = found.size() == 256 ? found[static_cast<qsizetype>(c)] : 0;
            const QRectF ink = glyphs[c] != 0 ? font.boundingRect(glyphs[c]) : QRectF();
            inkLeft[c] = static_cast<float>(std::floor(std::min(ink.left(), 0.0)) - 1);
            inkRight[c] = static_cast<float>(std::ceil(std::max(ink.right(), advance)) + 1);
            farthestLeft = std::min(farthestLeft, inkLeft[c]);
            farthestRight = std::max(farthestRight, inkRight[c]);
            margins.left = std::max(margins.left, -static_cast<int>(inkLeft[c]));
            margins.right =
                std::max(margins.right, static_cast<int>(std::ceil(inkRight[c] - advance)));
        }
    }
};

namespace {

// Where the glyphs of a block's characters go, as the block's layout put them, with the lines
// they were taken from: valid while the block's lines start, end and lie where they did.
class GlyphPlaces final : public QTextBlockUserData {
public:
    // The places for `block`, whose layout has its lines, kept or taken anew from the layout;
    // null where its glyphs do not stand one for each character, in one font.
    static const GlyphPlaces* of(QTextBlock& block);
    // The places kept for `block`'s present lines; null when none are.
    static const GlyphPlaces* kept(const QTextBlock& block);

    QRawFont font; // every glyph's
    // Each character's glyph origin in the layout; a tab, which has none, gets the origin of
    // the character before it, so that along a line they never go left.
    std::vector<QPointF> origins;

private:
    struct LineShape {
        int start = 0;
        int length = 0;
        qreal x = 0; // in the layout
        qreal y = 0; // in the layout
        bool operator==(const LineShape&) const = default;
    };
    static std::vector<LineShape> linesOf(const QTextLayout& layout);
    // The places kept for a block whose lines are `shape`, usable or not; null when none are.
    static const GlyphPlaces* keptFor(const QTextBlock& block, const std::vector<LineShape>& shape);
    // Takes the places from the layout; false where they cannot be.
    bool take(const QTextLayout& layout, const QString& text);

    std::vector<LineShape> lines;
    bool usable = false;
};

std::vector<GlyphPlaces::LineShape> GlyphPlaces::linesOf(const QTextLayout& layout) {
    std::vector<LineShape> lines;
    lines.reserve(static_cast<std::size_t>(layout.lineCount()));
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.push_back({line.textStart(), line.textLength(), line.x(), line.y()});
    }
    return lines;
}

bool GlyphPlaces::take(const QTextLayout& layout, const QString& text) {
    origins.resize(static_cast<std::size_t>(text.size()));
    auto isTab = [&](int k) { return text.at(k) == QLatin1Char('\t'); };
    auto advanceOf = [&](quint32 glyph) {
        return font.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0);
    };
    // A tab has no glyph; every other character has one, in order, except the spaces that end
    // a line, which draw nothing: they are placed where the glyph before them ends, as they
    // would be with a glyph (a space there may become a digit in place).
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        int next = line.textStart();
        const int end = line.textStart() + line.textLength();
        QPointF after; // where the last glyph placed ends
        bool placed = false;
        for (const QGlyphRun& run : line.glyphRuns()) {
            if (!font.isValid())
                font = run.rawFont();
            if (!(run.rawFont() == font))
                return false;
            const QList<QPointF> positions = run.positions();
            for (const QPointF& at : positions) {
                while (next < end && isTab(next))
                    ++next;
                if (next == end)
                    return false;
                origins[static_cast<std::size_t>(next++)] = at;
            }
            if (!positions.isEmpty()) {
                after = positions.back() + advanceOf(run.glyphIndexes().back());
                placed = true;
            }
        }
        for (; next < end; ++next) {
            if (isTab(next))
                continue;
            if (!placed || text.at(next) != QLatin1Char(' '))
                return false;
            origins[static_cast<std::size_t>(next)] = after;
            after += advanceOf(font.glyphIndexesForString(QStringLiteral(" ")).value(0));
        }
        QPointF before(line.x(), line.y() + line.ascent());
        for (int k = line.textStart(); k < end; ++k) {
            if (isTab(k))
                origins[static_cast<std::size_t>(k)] = before;
            before = origins[static_cast<std::size_t>(k)];
        }
    }
    return font.isValid() || text.isEmpty();
}

const GlyphPlaces* GlyphPlaces::keptFor(const QTextBlock& block,
                                        const std::vector<LineShape>& shape) {
    const auto* places = dynamic_cast<const GlyphPlaces*>(block.userData());
    return places != nullptr && places->lines == shape ? places : nullptr;
}

const GlyphPlaces* GlyphPlaces::kept(const QTextBlock& block) {
    const GlyphPlaces* const places = keptFor(block, linesOf(*block.layout()));
    return places != nullptr && places->usable ? places : nullptr;
}

const GlyphPlaces* GlyphPlaces::of(QTextBlock& block) {
    const QTextLayout& layout = *block.layout();
    std::vector<LineShape> shape = linesOf(layout);
    if (const GlyphPlaces* const places = keptFor(block, shape))
        return places->usable ? places : nullptr;
    auto places = std::make_unique<GlyphPlaces>();
    places->lines = std::move(shape);
    places->usable = places->take(layout, block.text());
    const GlyphPlaces* const made = places->usable ? places.get() : nullptr;
    block.setUserData(places.release()); // the document owns it and drops the one before
    return made;
}

// What the box draws for a block beyond its characters in the text colour: a selection, an
// extra selection or the text cursor, as the box's own painting decides them.
struct BlockExtras {
    QList<QTextLayout::FormatRange> selections;
    bool drawCursor = false;
    bool drawCursorAsBlock = false;
    bool background = false;

    bool any() const { return !selections.isEmpty() || drawCursor || background; }
};

BlockExtras extrasOf(const QPlainTextEdit& box, const QTextBlock& block,
                     const QAbstractTextDocumentLayout::PaintContext& context) {
    BlockExtras extras;
    extras.background = block.blockFormat().background() != Qt::NoBrush;
    const int blockStart = block.position();
    const int blockLength = block.length();
    for (const QAbstractTextDocumentLayout::Selection& range : context.selections) {
        const int selectionStart = range.cursor.selectionStart() - blockStart;
        const int selectionEnd = range.cursor.selectionEnd() - blockStart;
        if (selectionStart < blockLength && selectionEnd > 0 && selectionEnd > selectionStart) {
            QTextLayout::FormatRange o;
            o.start = selectionStart;
            o.length = selectionEnd - selectionStart;
            o.format = range.format;
            extras.selections.append(o);
        } else if (!range.cursor.hasSelection() &&
                   range.format.hasProperty(QTextFormat::FullWidthSelection) &&
                   block.contains(range.cursor.position())) {
            // A full-width selection marks the line of a position, not a span.
            QTextLayout::FormatRange o;
            const QTextLine line =
                block.layout()->lineForTextPosition(range.cursor.position() - blockStart);
            o.start = line.textStart();
            o.length = line.textLength();
            if (o.start + o.length == blockLength - 1)
                ++o.length; // the line break too
            o.format = range.format;
            extras.selections.append(o);
        }
    }
    const bool editable = !box.isReadOnly();
    extras.drawCursor =
        (editable || (box.textInteractionFlags() & Qt::TextSelectableByKeyboard) != 0) &&
        context.cursorPosition >= blockStart && context.cursorPosition < blockStart + blockLength;
    extras.drawCursorAsBlock = extras.drawCursor && box.overwriteMode();
    if (extras.drawCursorAsBlock) {
        if (context.cursorPosition == blockStart + blockLength - 1) {
            extras.drawCursorAsBlock = false;
        } else {
            QTextLayout::FormatRange o;
            o.start = context.cursorPosition - blockStart;
            o.length = 1;
            o.format.setForeground(box.palette().base());
            o.format.setBackground(box.palette().text());
            extras.selections.append(o);
        }
    }
    return extras;
}

// Draws a block with its extras as the box itself does.
void drawAsTheBoxDoes(QPainter& painter, const QPlainTextEdit& box, const QTextBlock& block,
                      QPointF offset, const QRect& clip, const BlockExtras& extras,
                      const QAbstractTextDocumentLayout::PaintContext& context) {
    QTextLayout* const layout = block.layout();
    if (extras.background) {
        const QRectF r = PlainTextEditInternals::boundingRect(box, block).translated(offset);
        QRectF contents = r;
        contents.setWidth(
            std::max(r.width(), box.document()->documentLayout()->documentSize().width()));
        painter.save();
        painter.setBrushOrigin(contents.topLeft());
        painter.fillRect(contents, block.blockFormat().background());
        painter.restore();
    }
    layout->draw(&painter, offset, extras.selections, clip);
    if (extras.drawCursor && !extras.drawCursorAsBlock)
        layout->drawCursor(&painter, offset, context.cursorPosition - block.position(),
                           box.cursorWidth());
}

// Draws the block's present characters, the glyphs of `places`' font at its places, those whose
// ink may fall within `damage`; false, having drawn nothing, where a character has no glyph in
// that font (laid out afresh, it would take another).
bool drawPresentCharacters(QPainter& painter, const QTextBlock& block, const GlyphPlaces& places,
                           ReportGlyphTable& table, QPointF offset, const QRect& clip,
                           const QRegion& damage) {
    QTextLayout* const layout = block.layout();
    const QString text = block.text();
    if (text.size() != static_cast<qsizetype>(places.origins.size()))
        return false;
    table.useFont(places.font);
    const QPointF origin = offset + layout->position();
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const qreal top = origin.y() + line.y();
        const qreal bottom = top + line.height();
        // The lines the box would draw: those meeting the clip's rows.
        if (bottom < clip.top() || top > clip.bottom() + 1)
            continue;
        // The stretches of the row that damaged rectangles cover, their ink reaching half a
        // line above and below, from left to right and apart.
        QVarLengthArray<std::pair<qreal, qreal>, 16> reached; // left and right, in the viewport
        const qreal slack = line.height() / 2;
        for (const QRect& r : damage) {
            if (r.bottom() + 1 >= top - slack && r.top() <= bottom + slack)
                reached.append({r.left(), r.right() + 1});
        }
        if (reached.isEmpty())
            continue;
        std::sort(reached.begin(), reached.end());
        qsizetype joined = 0;
        for (qsizetype k = 1; k < reached.size(); ++k) {
            if (reached[k].first <= reached[joined].second)
                reached[joined].second = std::max(reached[joined].second, reached[k].second);
            else
                reached[++joined] = reached[k];
        }
        reached.resize(joined + 1);
        // The characters whose ink may meet a stretch, found along the line's origins, which
        // never go left; each looked at once.
        const QPointF* const first = places.origins.data() + line.textStart();
        const QPointF* const last = places.origins.data() + line.textStart() + line.textLength();
        const QPointF* next = first;
        for (const auto& [left, right] : reached) {
            const QPointF* from = std::partition_point(next, last, [&](const QPointF& at) {
                return origin.x() + at.x() + table.farthestRight < left;
            });
            const QPointF* to = std::partition_point(from, last, [&](const QPointF& at) {
                return origin.x() + at.x() + table.farthestLeft <= right;
            });
            for (const QPointF* at = from; at < to; ++at) {
                const auto k = static_cast<qsizetype>(at - places.origins.data());
                const char16_t c = text.at(k).unicode();
                if (c == u'\t')
                    continue;
                const quint32 glyph = c < table.glyphs.size() ? table.glyphs[c] : 0;
                if (glyph == 0)
                    return false; // the font has none; laid out afresh, it would take another
                const qreal x = origin.x() + at->x();
                const qreal inkLeft = x + table.inkLeft[c];
                const qreal inkRight = x + table.inkRight[c];
                const bool meets =
                    std::any_of(reached.begin(), reached.end(), [&](const auto& stretch) {
                        return inkRight >= stretch.first && inkLeft <= stretch.second;
                    });
                if (meets) {
                    glyphs.append(glyph);
                    positions.append(*at);
                }
            }
            next = std::max(next, to);
        }
    }
    if (!glyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(places.font);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.drawGlyphRun(origin, run);
    }
    return true;
}

} // namespace

ReportTextPainter::ReportTextPainter(QPlainTextEdit& painted)
    : QObject(&painted), box(painted), glyphTable(std::make_unique<ReportGlyphTable>()) {
    viewport = box.viewport();
    viewport->installEventFilter(this);
}

ReportTextPainter::~ReportTextPainter() = default;

std::optional<ReportTextPainter::InkMargins> ReportTextPainter::inkMargins() const {
    if (!glyphTable->font.isValid())
        return std::nullopt;
    return glyphTable->margins;
}

const QPointF* ReportTextPainter::glyphOrigins(const QTextBlock& block) {
    const GlyphPlaces* const places = GlyphPlaces::kept(block);
    return places != nullptr ? places->origins.data() : nullptr;
}

void ReportTextPainter::forgetPlaces(QTextBlock& block) {
    if (dynamic_cast<GlyphPlaces*>(block.userData()) != nullptr)
        block.setUserData(nullptr);
}

bool ReportTextPainter::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the viewport the box had when this began: while the box is destroyed, its
    // viewport still gets events, and the box's own functions no longer answer.
    if (event->type() != QEvent::Paint || watched != viewport || box.viewport() != viewport)
        return false;
    QTextDocument* const document = box.document();
    // Only text of fixed pitch is drawn here; and the placeholder shows where there is none.
    const bool drawnHere = QFontInfo(box.font()).fixedPitch() &&
                           box.layoutDirection() == Qt::LeftToRight &&
                           !(document->isEmpty() && !box.placeholderText().isEmpty());
    if (!drawnHere)
        return false; // the box paints itself
    const auto& paintEvent = static_cast<const QPaintEvent&>(*event);
    // The box's own painting, block by block, with the same clip and pen; each block either
    // drawn from its kept layout or, with its extras, as the box draws it.
    QPainter painter(box.viewport());
    QPointF offset = PlainTextEditInternals::offset(box);
    QRect clip = paintEvent.rect();
    const QRect viewportRect = box.viewport()->rect();
    const qreal maximumWidth = document->documentLayout()->documentSize().width();
    painter.setBrushOrigin(offset);
    // The right margin stays clear of full-width selections.
    const int maxX = static_cast<int>(
        offset.x() + std::max(static_cast<qreal>(viewportRect.width()), maximumWidth) -
        document->documentMargin());
    clip.setRight(std::min(clip.right(), maxX));
    painter.setClipRect(clip);
    const QAbstractTextDocumentLayout::PaintContext context =
        PlainTextEditInternals::paintContext(box);
    painter.setPen(context.palette.text().color());

    QTextBlock block = PlainTextEditInternals::firstVisible(box);
    while (block.isValid()) {
        const QRectF r = PlainTextEditInternals::boundingRect(box, block).translated(offset);
        if (!block.isVisible()) {
            offset.ry() += r.height();
            block = block.next();
            continue;
        }
        if (r.bottom() >= clip.top() && r.top() <= clip.bottom()) {
            const BlockExtras extras = extrasOf(box, block, context);
            const GlyphPlaces* places = extras.any() ? nullptr : GlyphPlaces::of(block);
            if (places == nullptr || !drawPresentCharacters(painter, block, *places, *glyphTable,
                                                            offset, clip, paintEvent.region()))
                drawAsTheBoxDoes(painter, box, block, offset, clip, extras, context);
        }
        offset.ry() += r.height();
        if (offset.y() > viewportRect.height())
            break;
        block = block.next();
    }
    if (box.backgroundVisible() && !block.isValid() && offset.y() <= clip.bottom() &&
        (box.centerOnScroll() ||
         box.verticalScrollBar()->maximum() == box.verticalScrollBar()->minimum()))
        painter.fillRect(
            QRect(QPoint(clip.left(), static_cast<int>(offset.y())), clip.bottomRight()),
            box.palette().window());
    return true;
}

} // namespace nem
