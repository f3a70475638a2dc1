/*
 * Gives Qt run-time names for both records, without their namespace.
 */
#include "PadMetaTypes.h"

namespace nem {

void registerPadMetaTypes() {
    qRegisterMetaType<PadPortInfo>("PadPortInfo");
    qRegisterMetaType<PadReportData>("PadReportData");
}

} // namespace nem
