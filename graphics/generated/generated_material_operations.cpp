// The operations that tie a generated material to its archive, its output textures and the
// job manager: binding, alpha sources, output records, output re-creation, rebuilds, the
// time input and the regeneration of every material. Main thread.

#include <cstring>
#include <string>

#include "core/containers/dynamic_array.h"
#include "core/startup/global_run_flag.h"
#include "graphics/generated/generated_material.h"
#include "graphics/generated/generated_texture.h"
#include "graphics/generated/generator_archive.h"
#include "graphics/generated/material_job_manager.h"
#include "objects/instance_id_map.h"

namespace {

constexpr int32_t StoredPixelsMode = 3;

bool IsQuickGenerationMode(int32_t mode) { return mode == 0 || mode == 5; }

GeneratorArchive* ResolveArchive(ObjectRef reference)
{
    // The type is checked before the cast, so a reference to a live object of another class gives
    // null just as a dead one does.
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(GeneratorArchive::typeRecord) ? static_cast<GeneratorArchive*>(object)
                                                                                     : nullptr;
}

}  // namespace

void GeneratedMaterial::Bind()
{
    if (outputs.Empty()) {
        state.flags |= GeneratorStateFlags::Failed;
        return;
    }
    GeneratorArchive* archiveObject = ResolveArchive(archive);
    if (archiveObject == nullptr) {
        // A reference that does not resolve is cleared, even in mode 3, where binding goes on
        // without archive content.
        archive = ObjectRef{};
        if (state.generationMode != StoredPixelsMode) {
            state.flags |= GeneratorStateFlags::Failed;
            return;
        }
    }
    state.ShareContent(archiveObject != nullptr ? archiveObject->Content() : nullptr);
    // Counts image inputs only, so inputs of the types float, image, float, image fill slots 0 and
    // 1. The order of the inputs therefore decides which slot a texture lands in.
    size_t slot = 0;
    for (GeneratorInput& input : state.inputs) {
        if (input.valueType != InputValueType::Image)
            continue;
        // A texture that no longer exists is unbound first, so its slot gets id 0 and not a dead
        // id.
        if (input.value.texture.instanceId != 0 && input.value.texture.Dereference() == nullptr)
            input.value.texture = ObjectRef{};
        if (state.imageSlots.size() < slot + 1)
            state.imageSlots.resize(slot + 1);
        state.imageSlots[slot].textureId = input.value.texture.instanceId;
        ++slot;
    }
    // Records run parallel to the output references: record i describes output i. They are sized
    // before the loop, so the list has its full length even when a bad output ends the loop early.
    state.outputs.resize(outputs.Size());
    for (uint32_t index = 0; index < outputs.Size(); ++index) {
        GeneratedTexture* texture = GeneratedTexture::FromInstanceId(outputs[index].instanceId);
        if (texture == nullptr) {
            outputs[index] = ObjectRef{};
            state.outputs[index].InitDefault();
            state.flags |= GeneratorStateFlags::Failed;
            return;
        }
        // The texture may not have had its own load callback yet: its id and format are set here.
        if (texture->Record().activeFormat == 0)
            texture->UpdateColorSpaceFormat();
        state.outputs[index] = OutputRecordFromTexture(texture);
        // Set after the whole record has been assigned, since the assignment would overwrite it.
        state.outputs[index].textureId = uint32_t(texture->GetInstanceId());
        texture->SetOwnerIfUnset(*this);
    }
}

void GeneratedMaterial::ResolveAlphaSources()
{
    for (OutputRecord& output : state.outputs) {
        // Outputs without an alpha source, and those already resolved, are left alone, so calling
        // this again is harmless.
        if (output.alphaSource == 0 || output.AlphaSourceArchiveId() != 0)
            continue;
        for (const OutputRecord& source : state.outputs) {
            if (source.outputKey == output.alphaSource) {
                // The archive id goes into the upper 32 bits and the runtime id stays in the lower
                // ones: archive id 7 with runtime id 3 gives 0x0000000700000003. When no key
                // matches, the pair stays unchanged and a later call tries again.
                output.alphaSourceIdPair = (uint64_t(source.ArchiveId()) << 32) | output.AlphaSourceRuntimeId();
                break;
            }
        }
    }
}

void GeneratedMaterial::RefreshOutputRecords()
{
    for (OutputRecord& record : state.outputs) {
        if (record.textureId == 0)
            continue;
        GeneratedTexture* texture = GeneratedTexture::FromInstanceId(int32_t(record.textureId));
        if (texture == nullptr)
            continue;
        texture->SetOutputRecord(record);
        // Content alone is not enough: a texture whose uploaded width is still 0 counts as
        // disabled.
        record.enabled = texture->HasContent() && texture->UploadedSize().width != 0 ? 1 : 0;
    }
}

void GeneratedMaterial::RecreateOutputTextures(bool rename)
{
    // Cleared before anything can return, so the next Rebuild queues a plain regeneration and does
    // not make another set of copies.
    state.flags &= ~GeneratorStateFlags::DuplicateOutputs;
    if (GetGlobalFlag() && state.generationMode == StoredPixelsMode)
        return;
    for (ObjectRef& output : outputs) {
        GeneratedTexture* source = GeneratedTexture::FromInstanceId(output.instanceId);
        GeneratedTexture* copy = source != nullptr ? GeneratedTexture::CloneForMaterial(*source, this) : nullptr;
        // A source that is gone, or a copy that could not be made, leaves id 0 here. Bind then
        // finds no texture for it and marks the material failed.
        output = ObjectRef{copy != nullptr ? copy->GetInstanceId() : 0};
        // With rename, a copy named Bark becomes Bark_runtime.
        if (copy != nullptr && rename)
            copy->SetName((std::string(copy->GetName()) + RecreatedSuffix).c_str());
    }
    // The copies need a full run, so each input is marked as changed even though its value is the
    // same.
    for (GeneratorInput& input : state.inputs)
        input.flags |= InputFlags::Changed;
    state.flags |= GeneratorStateFlags::RegenerateAll;
    // Must follow the replacement above: it rebuilds the output records with the ids of the
    // copies, where the old records would still name the shared textures.
    Bind();
    if (IsQuickGenerationMode(state.generationMode))
        state.flags |= GeneratorStateFlags::Quick;
    MaterialJobManager* manager = MaterialJobManager::Get();
    // Bind may have set the failed flag just now; such a material is not queued.
    if (manager == nullptr || (state.flags & GeneratorStateFlags::Failed) != 0)
        return;
    // A material still attached to a package is queued as a rebuild is: a request would not
    // be posted for it, and its count would never fall.
    if (state.package != nullptr) {
        QueueRegeneration("RecreateOutputTextures", false);
        return;
    }
    if (!manager->RequestUpdate(*this))
        pendingJobs.fetch_add(1);
}

void GeneratedMaterial::RebuildWith(bool duplicateOutputs)
{
    // The choice is a parameter because RegenerateAll passes the flag as it stood before its own
    // changes. The duplicating path asks for its own regeneration, hence the return without
    // queueing a second one.
    if (duplicateOutputs) {
        RecreateOutputTextures(true);
        return;
    }
    if (GetGlobalFlag() && state.generationMode == StoredPixelsMode)
        return;
    QueueRegeneration("Rebuild", false);
}

void GeneratedMaterial::Rebuild() { RebuildWith((state.flags & GeneratorStateFlags::DuplicateOutputs) != 0); }

void GeneratedMaterial::RebuildAndWait()
{
    // Blocks the caller until the manager is done with this material; without a manager it returns
    // right after Rebuild.
    Rebuild();
    if (MaterialJobManager* manager = MaterialJobManager::Get())
        manager->WaitForMaterial(*this);
}

void GeneratedMaterial::UpdateTime(float time)
{
    // An interval of 0 or less turns time updates off.
    if (updateInterval <= 0)
        return;
    // The default interval of 42 is 0.042 seconds: after an update at 1.0, a time of 1.04 is
    // skipped and 1.05 goes through. A time earlier than the last one passes at once, so a clock
    // set back does not stall the material until it catches up.
    if (time >= lastUpdateTime && time <= lastUpdateTime + float(updateInterval) / UpdateIntervalUnits)
        return;
    lastUpdateTime = time;
    // The input is set before the rebuild is queued, so that the run works with the new time.
    SetFloat(TimeInputName, time);
    Rebuild();
}

void GeneratedMaterial::RegenerateAll(bool resetTextures, bool regenerate)
{
    if (InstanceIdMap::Get() == nullptr)
        return;
    DynamicArray<NativeObject*> found{Label77};
    InstanceIdMap::FindObjectsOfType(typeRecord, found, true);
    if (found.Empty())
        return;
    MaterialJobManager* manager = MaterialJobManager::Get();
    // Work under way is finished first, so that no earlier result arrives after the contents have
    // been dropped below.
    if (manager != nullptr)
        manager->WaitForIdle(nullptr);
    for (NativeObject* object : found) {
        auto& material = *static_cast<GeneratedMaterial*>(object);
        const uint32_t flagsBefore = material.state.flags;
        // With regenerate false, contents can still be dropped and the material is still flagged,
        // but nothing is rebuilt or reloaded.
        bool ok = regenerate;
        if (resetTextures) {
            for (const ObjectRef& output : material.outputs) {
                GeneratedTexture* texture = GeneratedTexture::FromInstanceId(output.instanceId);
                if (texture == nullptr)
                    continue;
                const int32_t uploadState = texture->Record().uploadState;
                if (uploadState == OutputUploadState::StoredPixels || uploadState == OutputUploadState::GeneratorResult) {
                    texture->ClearContent();
                    texture->UnloadFromGfxDevice(false);
                } else {
                    // The loop goes on after such an output, so the remaining textures are still
                    // cleared although the material will be skipped.
                    ok = false;
                }
            }
        }
        material.state.flags |= GeneratorStateFlags::RegeneratedAll;
        if (!ok)
            continue;
        if (material.state.generationMode != StoredPixelsMode) {
            for (GeneratorInput& input : material.state.inputs)
                input.flags |= InputFlags::Changed;
            material.state.flags |= GeneratorStateFlags::RegenerateAll;
            material.RebuildWith((flagsBefore & GeneratorStateFlags::DuplicateOutputs) != 0);
        } else {
            // Mode 3 queues no job; its textures are loaded to the graphics device again instead.
            for (const ObjectRef& output : material.outputs) {
                if (GeneratedTexture* texture = GeneratedTexture::FromInstanceId(output.instanceId))
                    texture->ReloadToGfxDevice();
            }
        }
    }
    // Waits for the jobs queued in the loop, so the call returns only after the whole batch.
    if (manager != nullptr)
        manager->WaitForIdle(nullptr);
}

void GeneratedMaterial::SetThreadMode(int32_t mode)
{
    // Without a manager the mode is dropped, not remembered for one created later.
    if (MaterialJobManager* manager = MaterialJobManager::Get())
        manager->SetThreadMode(mode);
}

int32_t GeneratedMaterial::GetThreadMode()
{
    const MaterialJobManager* manager = MaterialJobManager::Get();
    return manager != nullptr ? manager->ThreadMode() : 0;
}

void GeneratedMaterial::StopProcessing(bool wait)
{
    MaterialJobManager* manager = MaterialJobManager::Get();
    if (manager == nullptr)
        return;
    // Pending work is cancelled before the wait, which then has only the jobs already started to
    // sit out.
    manager->CancelPending();
    if (wait)
        manager->WaitForIdle(nullptr);
}
