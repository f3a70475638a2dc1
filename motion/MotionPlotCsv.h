#pragma once
// The samples a plot view shows, as CSV text: a header naming each column with its unit, then one
// row per sample, slot by slot, each slot's in arrival order. Numbers are written the same in
// every locale; an interval the slot's first report has none of is left empty.

#include "MotionPlot.h"

#include <string>

namespace nem {

// Times in the `time (s)` column are seconds from the view's left edge, to the microsecond.
std::string plotCsv(const PlotView& view);
// The header line alone, its newline included: the browser view's page writes its rows under it.
std::string plotCsvHeader();

} // namespace nem
