/*
 * Gathers the native-call tables of the single binding groups into one fixed list and hands them
 * to the runtime one after another. Registration goes through the same accessor that other callers
 * walk, so both see the same tables in the same order.
 */
#include "modules/animation/bindings/animation_binding_tables.h"

#include <vector>

#include "modules/animation/bindings/animation_node_bindings.h"
#include "modules/animation/bindings/animation_state_bindings.h"
#include "modules/animation/bindings/clip_bindings.h"
#include "modules/animation/bindings/controller_motion_bindings.h"
#include "modules/animation/bindings/controller_parameter_bindings.h"
#include "modules/animation/bindings/controller_playback_bindings.h"
#include "modules/animation/bindings/controller_query_bindings.h"
#include "modules/animation/bindings/hierarchy_sampling_bindings.h"
#include "modules/animation/bindings/humanoid_description_bindings.h"
#include "modules/animation/bindings/legacy_animation_bindings.h"
#include "modules/animation/bindings/playback_handle_bindings.h"

namespace AnimationBindingTables {

std::span<const Table> All()
{
    // Built on the first call and kept for the rest of the run, so the returned span stays valid.
    // Only the spans are copied here: the binding arrays they point at must live just as long.
    static const std::vector<Table> tables = {
        PlaybackHandleBindings::Calls(),      GraphPlayerBindings::Calls(),
        ControllerQueryBindings::Calls(),     HierarchySamplingBindings::Calls(),
        ControllerParameterBindings::Calls(), ControllerMotionBindings::Calls(),
        ControllerPlaybackBindings::Calls(),  HumanoidDescriptionBindings::Calls(),
        AnimationNodeBindings::Calls(),       ControllerNodeBindings::Calls(),
        ClipBindings::Calls(),                LegacyAnimationBindings::Calls(),
        AnimationStateBindings::Calls(),
    };
    return tables;
}

void RegisterAll()
{
    for (const Table& table : All())
        RegisterNativeCallTable(table);
}

}  // namespace AnimationBindingTables
