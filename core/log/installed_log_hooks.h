#pragma once
// The print and report hooks installed now, for code that installs its own for a while and
// puts back what it found when it ends (a test's report capture inside another). Kept out of
// log.h so that asking costs no rebuild of every file that logs.

#include "core/log/log.h"

namespace Log {

LogPrintHook InstalledPrintHook();
ReportHook InstalledReportHook();

}  // namespace Log
