#pragma once
// The protocol records as Qt meta-types, so queued signals can carry them by value across threads.

#include "PadRecords.h"

#include <QMetaType>

Q_DECLARE_METATYPE(nem::PadPortInfo)
Q_DECLARE_METATYPE(nem::PadReportData)

namespace nem {

// Registers both records under their own names; call before the first window is created.
void registerPadMetaTypes();

} // namespace nem
