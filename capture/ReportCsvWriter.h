#pragma once
// Writes controller reports as CSV (RFC 4180: a header row, comma-separated, CRLF line ends), one
// row per report, for spreadsheets, pandas or a plotting tool. Every field is a plain number, so
// no field ever needs quoting.

#include "PadRecords.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace nem {

class ReportCsvWriter {
public:
    // Writes the header row at once. The stream must outlive the writer.
    explicit ReportCsvWriter(std::ostream& out);

    // One row. arrivalTime: microseconds since the Unix epoch, written as seconds.
    void write(std::int64_t arrivalTime, const PadReportData& report);

    // The header row's column names, without the line end.
    static std::string headerRow();

private:
    std::ostream& out;
    std::string row; // reused for every row
};

} // namespace nem
