#pragma once
// What a QPlainTextEdit's own painting reads, which it keeps protected: where its blocks lie in
// the viewport and what it draws besides the text. Taken through member pointers of a class
// derived from it, so that a box can be painted and its changes placed without replacing the
// box's class.

#include <QPlainTextEdit>
#include <QTextBlock>

namespace nem {

struct PlainTextEditInternals : QPlainTextEdit {
    // The first block in view, at least partly.
    static QTextBlock firstVisible(const QPlainTextEdit& box) {
        constexpr auto member = &PlainTextEditInternals::firstVisibleBlock;
        return (box.*member)();
    }
    // Where the first block in view lies, in viewport coordinates.
    static QPointF offset(const QPlainTextEdit& box) {
        constexpr auto member = &PlainTextEditInternals::contentOffset;
        return (box.*member)();
    }
    // The block's rectangle, from the top left of its layout; lays the block out if need be.
    static QRectF boundingRect(const QPlainTextEdit& box, const QTextBlock& block) {
        constexpr auto member = &PlainTextEditInternals::blockBoundingRect;
        return (box.*member)(block);
    }
    // The selections, the cursor's position (-1 when not drawn) and the palette.
    static QAbstractTextDocumentLayout::PaintContext paintContext(const QPlainTextEdit& box) {
        constexpr auto member = &PlainTextEditInternals::getPaintContext;
        return (box.*member)();
    }
};

} // namespace nem
