#pragma once
// The script bindings of the legacy animation component (Engine.Core.Animation.Animation): its
// default clip, wrap mode, clips and states by name or index, playing, cross-fading, blending,
// queueing, stopping and rewinding, the fixed-step setting and the culling type (2 and 3 are
// kept as 1). A missing state is reported by the component, not raised; an index outside the
// states raises through the script core. A null receiver or clip, or one whose object
// is gone, raises the null-reference exception.

#include <span>

#include "scripting/core_binding_registration.h"

namespace LegacyAnimationBindings {
std::span<const NativeCallBinding> Calls();
}  // namespace LegacyAnimationBindings
