/*
 * Builds the definition from the inside out: blend tree, state, state machine, layer, value layout
 * and defaults, then the assembled whole. Any refused piece ends the build with null.
 */
#include "modules/animation/controller/single_clip_controller.h"

#include <new>

#include "core/hash/crc32.h"
#include "modules/animation/runtime/blend_tree_weights.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/value_set_ops.h"

namespace SingleClipController {

ControllerDefinition* Build(const char* clipName, BlobAllocator& allocator)
{
    constexpr uint32_t OnlyClip = 0;
    BlendTreeDefinition* tree = BlendTree::CreateSingleClip(OnlyClip, allocator);
    if (tree == nullptr)
        return nullptr;
    StateDefinitionParts parts;
    parts.blendTrees = &tree;
    parts.motionSetCount = 1;
    // All three ids take the same hash, and a null name counts as empty text.
    parts.nameId = parts.pathId = parts.fullPathId = Crc32OfCString(clipName != nullptr ? clipName : "");
    StateDefinition* state = StateDefinition::Create(parts, allocator);
    StateMachineDefinition* machine =
        state != nullptr ? StateMachineDefinition::Create(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator) : nullptr;
    LayerDefinition* layer = LayerDefinition::Create(0, 0, allocator);
    auto* layout = static_cast<ValueSetLayout*>(allocator.Allocate(sizeof(ValueSetLayout), alignof(ValueSetLayout)));
    // A failed state shows up here as a null machine, so this one test covers it too.
    if (machine == nullptr || layer == nullptr || layout == nullptr)
        return nullptr;
    // The allocator hands out raw memory, so the layout must be constructed before
    // ValueSets::Create reads it.
    new (layout) ValueSetLayout();
    ValueSet* defaults = ValueSets::Create(*layout, allocator);
    if (defaults == nullptr)
        return nullptr;
    return ControllerDefinition::Assemble(1, &layer, 1, &machine, layout, defaults, allocator);
}

}  // namespace SingleClipController
