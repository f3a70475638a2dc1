#include "PadMetaTypes.h"

void registerPadMetaTypes() {
    qRegisterMetaType<PadPortInfo>("PadPortInfo");
    qRegisterMetaType<PadReportData>("PadReportData");
}
