#pragma once
// Live mode: the watched slots shown every interval until the duration is over or a stop request
// comes, then what --record and --csv wrote.

#include "Console.h"
#include "LiveMonitor.h"

namespace nem {

// Writes the frames to standard output and problems to standard error; the exit code: 0, or 3 if
// the server never answered, as check mode gives.
int runLiveMode(const LiveSettings& settings, StopRequests& stopRequests);

} // namespace nem
