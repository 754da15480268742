#pragma once
// The native calls of the core assembly's native-backed classes (Engine.Core.AnimationCurve,
// Gradient and EdgeInsets): each managed object owns one engine record, made by its
// parameterless constructor and freed by its finaliser, and reached through the wrapper's
// native-pointer word (ScriptNativeBacked::RecordOf). The records are the very ones the field
// converters copy, so what scripts set is what a field of the class stores.
//
// Threads: the calls run on the calling script thread; the finalisers run on the runtime's
// finaliser thread and only free the record (a main-heap block freed there is deferred by the
// allocator). An object whose record is missing raises a null-reference exception.

#include <cstdint>

#include "core/memory/memory_label.h"

namespace NativeBackedBindings {
// The label of the records the constructors make.
constexpr MemoryLabel RecordLabel = Label68;

// The call names, as the runtime resolves them (namespace.class::method).
constexpr const char* CurveCreateName = "Engine.Core.AnimationCurve::Create";
constexpr const char* CurveDestroyName = "Engine.Core.AnimationCurve::Destroy";
constexpr const char* GradientCreateName = "Engine.Core.Gradient::Create";
constexpr const char* GradientDestroyName = "Engine.Core.Gradient::Destroy";
constexpr const char* EdgeInsetsCreateName = "Engine.Core.EdgeInsets::Create";
constexpr const char* EdgeInsetsDestroyName = "Engine.Core.EdgeInsets::Destroy";

// Registers every call of the three classes (an entry of the core binding table).
void RegisterNativeCalls();

// Records made by the constructors and not yet freed by a finaliser, all three classes.
int32_t LiveRecordCount();
}  // namespace NativeBackedBindings
