#pragma once
// What a tick changes in a report box's text, decided from the texts alone: which lines change
// and which span within each, whether a changed line is edited in place, keeping its layout, or
// laid out again, and which of its characters must be repainted. The box applies the plan to its
// document and turns it into the region to repaint (ReportTextBox.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace nem {

// The characters [from, to) of a line.
struct CharacterRun {
    std::size_t from = 0;
    std::size_t to = 0;
    bool operator==(const CharacterRun&) const = default;
};

// Where a changed line's characters stand after its edit, in a font of fixed pitch.
enum class CharacterPlaces : std::uint8_t {
    moved,          // the span's length changed, or a tab came or went: the rest of the line moves
    keptInOneRow,   // every character keeps its cell, but a wrapped line may break elsewhere
    keptInEveryRow, // digits changed into digits only: a wrapped line also keeps its breaks
};

// One changed line: its characters [first, first + removed) give way to `inserted`; what lies
// before and after the span is the same in both texts.
struct LineChange {
    int line = 0;                // from 0
    std::size_t shownLength = 0; // characters of the shown line, which the box must hold
    std::size_t first = 0;
    std::size_t removed = 0;   // characters
    std::string_view inserted; // a view into the new text
    CharacterPlaces places = CharacterPlaces::moved;
    // What must be repainted: where the characters keep their places, the runs of changed
    // characters (ReportTextPlan::runsOf); where they move, the line from `first` on.
    std::size_t runsBegin = 0; // index into ReportTextPlan::runs
    std::size_t runsEnd = 0;
};

struct ReportTextPlan {
    int lines = 0;                   // of the new text
    bool setWhole = false;           // the line count changed: the whole text is set instead
    std::vector<LineChange> changes; // in line order; lines left out stay as they are
    std::vector<CharacterRun> runs;  // of the changes whose characters keep their places
    // The runs of changed characters of a line whose characters keep their places, in order,
    // apart; none for a line whose characters move.
    std::span<const CharacterRun> runsOf(const LineChange& change) const;
};

// The plan for a box that shows `shown` to show `text`; both are Latin-1 lines separated by "\n".
ReportTextPlan planReportText(std::string_view shown, std::string_view text);

// Whether the changed line keeps its layout, edited in place, given the font's pitch and how many
// rows the line takes in the box now; otherwise it is laid out again. A line of no rows (not laid
// out) is laid out again.
bool editedInPlace(const LineChange& change, bool fixedPitch, int rows);

} // namespace nem
