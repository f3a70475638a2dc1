#pragma once
// Reports written to standard output so that a failed write is noticed: a report redirected to a
// full disk must not pass for one written.

#include <string_view>

namespace nem {

// Writes text to standard output and flushes it. After a failed write says so on standard error
// with the cause and returns false.
bool printStandardOutput(std::string_view text);

} // namespace nem
