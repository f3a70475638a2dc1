#pragma once
// The protocol records as Qt meta-types, so queued signals can carry them by value across threads.

#include "PadRecords.h"

#include <QMetaType>

Q_DECLARE_METATYPE(PadPortInfo)
Q_DECLARE_METATYPE(PadReportData)

// Registers both records under their own names; call before the first window is created.
void registerPadMetaTypes();
