#pragma once
// Painting a report box's text without shaping its lines again after every tick.
//
// A tick replaces characters in place: in a font of fixed pitch every character keeps its cell,
// so a block keeps its lines and only the glyphs change. The painter keeps, for each block, where
// each character's glyph goes (taken once from the block's layout) and draws the present
// characters' glyphs there: the glyphs at the places that shaping the line again would give.
// A block that shows a selection or the text cursor, or that the painter cannot draw this way,
// is drawn as the box itself draws it.

#include <QObject>

#include <memory>
#include <optional>

class QPlainTextEdit;
class QPointF;
class QTextBlock;

namespace nem {

struct ReportGlyphTable;

// Paints the viewport of one report box. Lives as a child of the box.
class ReportTextPainter final : public QObject {
    Q_OBJECT

public:
    // Starts painting `box`'s viewport in its stead.
    explicit ReportTextPainter(QPlainTextEdit& box);
    ~ReportTextPainter() override;

    // Where the glyph of each character of `block` goes, in its layout's coordinates, as kept
    // for its present lines by the last paint; null when nothing is kept for them.
    static const QPointF* glyphOrigins(const QTextBlock& block);
    // How far, in whole pixels, the ink of a Latin-1 character's glyph may reach beyond its
    // cell, to the left and to the right, in the font the box was last painted in; none before.
    struct InkMargins {
        int left = 0;
        int right = 0;
    };
    std::optional<InkMargins> inkMargins() const;
    // Forgets where a block's glyphs go, for a block laid out anew.
    static void forgetPlaces(QTextBlock& block);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit& box;
    QObject* viewport = nullptr;
    std::unique_ptr<ReportGlyphTable> glyphTable; // for the box's font
};

} // namespace nem
