#pragma once
// The plot's part of the page's messages: a slot's batch of samples and marks, and what the page
// needs once to draw and export them (the series' names and units, the CSV header, the spans).

#include "PlotFeed.h"

#include <nlohmann/json.hpp>

namespace nem {

// {"samples": [[arrivalUs, packet, motionTimestampUs, value per series...], ...],
//  "marks": [{"timeUs", "kind": "loss" or "restart", "count"}, ...], "skipped": n}; a value
// is the float's shortest decimal, null where there is none (a slot's first interval).
nlohmann::ordered_json plotBatchJson(const PlotBatch& batch);

// {"series": [{"title", "unit"}, ...], "csvHeader", "shortestSpanS", "longestSpanS",
//  "samplesKept"}: the greeting's "plot".
nlohmann::ordered_json plotGreetingJson();

} // namespace nem
