#pragma once
// Showing a slot's report in its text box. A report is rebuilt every tick but most of its lines
// stay as they were, so only the lines that changed are replaced: the box lays out and repaints
// just those, its scroll bar stays put, and so do a user's scroll position and a selection in
// the lines that did not change.

#include <QPlainTextEdit>

#include <string_view>

namespace nem {

// Makes `box` show `text`, given that it shows `shown` now. Both are Latin-1 lines separated by
// "\n". When the line count differs, or the box does not hold as many lines as `shown` has, the
// whole text is set instead.
void showReportText(QPlainTextEdit& box, std::string_view shown, std::string_view text);

// Prepares a box for showReportText: its edits keep no undo history.
void prepareReportTextBox(QPlainTextEdit& box);

} // namespace nem
