#pragma once
// Showing a slot's report in its text box. A report is rebuilt every tick, but in each line only
// a few characters change, so only the span between a line's first and last changed character is
// replaced, all of a tick's lines in one edit. A line whose characters keep their places keeps
// its layout, and the box's painter draws the new characters' glyphs at the places it kept
// (ReportTextPainter.h): no line is shaped or laid out again for such a tick, and only the cells
// whose characters changed are repainted. Its scroll bar stays put, and so do a user's scroll
// position and a selection whose ends lie outside the changed spans (a selection of whole lines,
// for one). What changes, and how each line is edited, is planned from the texts alone
// (ReportTextPlan.h); this applies the plan to the box's document and repaints what it changed.

#include <QPlainTextEdit>

#include <string_view>

namespace nem {

// Makes `box` show `text`, given that it shows `shown` now. Both are Latin-1 lines separated by
// "\n". When the line count differs, or the box does not hold as many lines as `shown` has, the
// whole text is set instead.
void showReportText(QPlainTextEdit& box, std::string_view shown, std::string_view text);

// Prepares a box for showReportText: gives it a document whose layout takes these edits, keeps
// shaped glyphs and keeps no undo history, and the painter that draws its lines.
void prepareReportTextBox(QPlainTextEdit& box);

} // namespace nem
