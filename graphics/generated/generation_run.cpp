// One generation run of a job copy of a generated material, on the job manager's thread: the
// content cache first; otherwise the changed input values and hints go to the package
// instance, the outputs they affect are requested and the instance runs; its images arrive
// through the manager's output callback and are then stored in the cache.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/generated/generator_state.h"
#include "graphics/generated/material_job_manager.h"

namespace {

void PostCode(MaterialJobManager& manager, const char* what, int32_t ownerId, int32_t code)
{
    manager.PostError(what, ownerId, code);
}

// A reserved input is never sent as a value. ApplyInputs skips it while unchanged; once changed,
// it still marks the run dirty and requests the outputs it affects.
bool IsReserved(const GeneratorState& state, const GeneratorInput& input)
{
    return (state.flags & GeneratorStateFlags::FixedLinkInputs) != 0 && input.IsReservedLinkInput();
}

}  // namespace

// Returns true when the request is settled: the state has failed, the cache supplied the result,
// or the generator ran. False means there is no instance or nothing needed computing. Error codes
// from the generator are posted to the manager and do not change the return value.
bool GeneratorState::Generate(MaterialJobManager& manager)
{
    if ((flags & GeneratorStateFlags::Failed) != 0)
        return true;
    GeneratorOutputIdSet loaded;
    // Tried before the package is looked at, so a cache hit needs no instance. When it does not
    // succeed, the ids in loaded are still left out of the outputs requested below.
    if (LoadFromCache(manager, loaded)) {
        for (GeneratorInput& input : inputs)
            input.flags &= ~InputFlags::Changed;
        flags &= ~GeneratorStateFlags::RegenerateAll;
        return true;
    }
    if (package == nullptr || package->instance == nullptr)
        return false;
    manager.SetActiveContext(package);
    bool force = (flags & GeneratorStateFlags::RegenerateAll) != 0;
    // Cleared only after the instance check, so a call without an instance leaves the demand
    // standing for the next one.
    flags &= ~GeneratorStateFlags::RegenerateAll;
    bool dirty = false;
    GeneratorOutputIdSet requested;
    // Values go first because this pass collects the outputs they affect. It leaves the Changed
    // flags set, since the hint pass still needs them and clears them itself.
    ApplyInputs(manager, dirty, false, requested);
    if ((flags & GeneratorStateFlags::ReadableOutputs) != 0)
        force = true;
    if (force) {
        for (const OutputRecord& output : outputs)
            requested.insert(output.ArchiveId());
    }
    SelectOutputs(manager, dirty, false, requested, loaded);
    ApplyInputs(manager, dirty, true, requested);
    // The hint pass adds nothing to requested, so this selects the same outputs again, this time
    // with ComputeModeAdd. If the first selection was empty, this one is too and resets dirty,
    // which the hint pass may have set.
    SelectOutputs(manager, dirty, true, requested, loaded);
    GeneratorHandle instance = package->instance;
    if ((flags & GeneratorStateFlags::ReadableOutputs) != 0 || force || dirty) {
        if (const int32_t code = GeneratorContext::Run(instance, 0))
            PostCode(manager, "Running the generator failed", ownerId, code);
        GeneratorPackage::EndRun(instance);
        StoreInCache(manager, loaded);
        return true;
    }
    GeneratorPackage::EndRun(instance);
    return false;
}

void GeneratorState::ApplyInputs(MaterialJobManager& manager, bool& dirty, bool hintPass,
                                 GeneratorOutputIdSet& requested)
{
    GeneratorHandle instance = package->instance;
    // Pairs the image inputs with imageSlots by their order among images: with inputs float,
    // image, float, image, the images take slots 0 and 1. It therefore advances for an image
    // whichever pass is running.
    size_t imageIndex = 0;
    for (GeneratorInput& input : inputs) {
        const bool reserved = IsReserved(*this, input);
        const bool changed = (input.flags & InputFlags::Changed) != 0;
        if (changed)
            dirty = true;
        if (reserved && !changed)
            continue;
        const bool image = input.valueType == InputValueType::Image;
        if (hintPass) {
            if ((input.flags & (InputFlags::Unsent | InputFlags::Hinted)) != 0) {
                if ((input.flags & InputFlags::NoHint) == 0) {
                    if (const int32_t code =
                            GeneratorPackage::SetInput(instance, SetInputHint, input.index, input.valueType, nullptr, 0))
                        PostCode(manager, "Setting a generator input hint failed", ownerId, code);
                }
                dirty = true;
                input.flags &= ~InputFlags::Unsent;
            }
            if (changed) {
                dirty = true;
                input.flags &= ~InputFlags::Changed;
            }
        } else if ((input.flags & InputFlags::Unsent) != 0 || changed || image) {
            if (!reserved) {
                int32_t code = 0;
                if (image) {
                    if (imageIndex < imageSlots.size())
                        code = GeneratorPackage::SetInput(instance, 0, input.index, input.valueType,
                                                          imageSlots[imageIndex].descriptor, 0);
                    else
                        manager.PostError("A generator image input has no image slot", ownerId, 0);
                } else if (input.valueType >= InputValueType::Float1 && input.valueType <= InputValueType::Float4) {
                    code = GeneratorPackage::SetInput(instance, 0, input.index, input.valueType,
                                                      input.value.components, 0);
                } else if (input.valueType == InputValueType::Integer1 ||
                           (input.valueType >= InputValueType::Integer2 && input.valueType <= InputValueType::Integer4)) {
                    // The range tests come before the cast because converting an out-of-range
                    // float to an integer is undefined in C++. 3.7 gives 3, -3.7 gives -3 and 3e9
                    // gives INT32_MAX; NaN fails both comparisons and gives 0.
                    int32_t integers[4];
                    for (int component = 0; component < 4; ++component) {
                        const float value = input.value.components[component];
                        // Truncated as the generator reads them; values past i32 saturate.
                        integers[component] = value >= 2147483647.0f    ? INT32_MAX
                                              : value <= -2147483648.0f ? INT32_MIN
                                              : std::isnan(value)       ? 0
                                                                        : int32_t(value);
                    }
                    code = GeneratorPackage::SetInput(instance, 0, input.index, input.valueType, integers, 0);
                } else {
                    manager.PostError("A generator input has a value type the generator does not take", ownerId, 0);
                }
                if (code != 0)
                    manager.PostError("Setting a generator input value failed", ownerId, 0);
            }
            // Outside the reserved test, so a changed reserved input still has its outputs
            // computed. Images get here in every value pass, changed or not.
            for (const uint32_t output : input.affectedOutputs)
                requested.insert(output);
        }
        if (image)
            ++imageIndex;
    }
}

void GeneratorState::SelectOutputs(MaterialJobManager& manager, bool& dirty, bool secondPass,
                                   GeneratorOutputIdSet& requested, const GeneratorOutputIdSet& loaded)
{
    if (!secondPass) {
        for (const OutputRecord& output : outputs) {
            // An output that has a texture but is not enabled is requested even if no input
            // changed.
            if (output.textureId != 0 && output.enabled == 0) {
                requested.insert(output.ArchiveId());
                dirty = true;
            }
        }
    }
    const int32_t mode = secondPass ? 2 | ComputeModeAdd : 2;
    MaterialJobManager::OutputTable& table = manager.OutputDescriptors();
    // Rebuilt in each pass to match ids exactly. The table and ids use runtime ids, while
    // requested and loaded hold archive ids.
    table.clear();
    std::vector<uint32_t, StlAllocator<uint32_t, Label77>> ids;
    for (const OutputRecord& output : outputs) {
        if (output.textureId == 0 || requested.count(output.ArchiveId()) == 0 || loaded.count(output.ArchiveId()) != 0)
            continue;
        table[output.RuntimeId()] = output;
        ids.push_back(output.RuntimeId());
    }
    // With nothing to compute, dirty is withdrawn, and Generate runs the instance only if it was
    // forced. For example, a changed input whose only output is already in loaded ends here.
    if (ids.empty()) {
        requested.clear();
        dirty = false;
        return;
    }
    if (const int32_t code = GeneratorPackage::ComputeOutputs(package->instance, mode, ids.data(), int32_t(ids.size()), 0))
        PostCode(manager, "Requesting the generator outputs failed", ownerId, code);
}
