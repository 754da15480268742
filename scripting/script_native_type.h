#pragma once
// The native class behind a script class: the first class from the script class upward whose
// name names a registered native class of the matching kind (a script behaviour class only for
// a class derived from one of the two script bases, any other class otherwise). Only classes
// derived from the engine object base have one.

#include "platform/script_runtime/script_runtime_api.h"

struct TypeRecord;

namespace ScriptClass {
// Null when no class of the walk names one, or without the core script classes.
const TypeRecord* FindNativeType(ScriptClassPtr klass);
}  // namespace ScriptClass
