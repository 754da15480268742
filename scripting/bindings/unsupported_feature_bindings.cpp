// Engine.Core.Internal.UnsupportedFeatures (static): calls of features this platform does not
// offer. Three report that; the fourth takes its text and does nothing.

#include "core/log/report.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

constexpr const char* UnsupportedMessage = "This feature is not supported on this platform";

void ReportUnsupportedWithText(ScriptStringArg) { ReportAt(UnsupportedMessage, ReportMode::Error); }
void ReportUnsupportedA() { ReportAt(UnsupportedMessage, ReportMode::Error); }
void ReportUnsupportedB() { ReportAt(UnsupportedMessage, ReportMode::Error); }
void IgnoreText(ScriptStringArg) {}

#define UNSUPPORTED_CALL(function) BindNativeCall<&function>("Engine.Core.Internal.UnsupportedFeatures::" #function)

const NativeCallBinding Calls[] = {
    UNSUPPORTED_CALL(ReportUnsupportedWithText),
    UNSUPPORTED_CALL(ReportUnsupportedA),
    UNSUPPORTED_CALL(ReportUnsupportedB),
    UNSUPPORTED_CALL(IgnoreText),
    NativeCallBinding::EndMark(),
};

#undef UNSUPPORTED_CALL

}  // namespace

void UnsupportedFeatureBindings::Register() { RegisterNativeCallTable(Calls); }
