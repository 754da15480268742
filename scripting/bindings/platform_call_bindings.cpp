// Engine.Core.Internal.PlatformCalls (static): the calls into operations that other platforms
// offer beside the engine. This platform has none of them: each answers its fixed result,
// takes no address from the script and calls nothing.

#include <cstdint>

#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

// False and 0 are the same word to the runtime.
int32_t AnswerNothing() { return 0; }

#define PLATFORM_CALL(function, name) BindNativeCall<&function>("Engine.Core.Internal.PlatformCalls::" name)

const NativeCallBinding Calls[] = {
    PLATFORM_CALL(AnswerNothing, "CallA"),
    PLATFORM_CALL(AnswerNothing, "CallB"),
    PLATFORM_CALL(AnswerNothing, "CallC"),
    PLATFORM_CALL(AnswerNothing, "CallD"),
    PLATFORM_CALL(AnswerNothing, "CallE"),
    PLATFORM_CALL(AnswerNothing, "CallF"),
    PLATFORM_CALL(AnswerNothing, "CallG"),
    PLATFORM_CALL(AnswerNothing, "CallH"),
    NativeCallBinding::EndMark(),
};

#undef PLATFORM_CALL

}  // namespace

void PlatformCallBindings::Register() { RegisterNativeCallTable(Calls); }
