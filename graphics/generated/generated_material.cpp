/*
 * Connects a material object with its generator state, the shared archive content and the job
 * manager. Loading prepares the state from the archive and may queue a regeneration;
 * QueueRegeneration is the way work reaches the manager from here. The typed setters check CanEdit
 * and pass through ForwardInputChange to ApplyInputValue, which marks what changed but queues
 * nothing itself. The state's flags steer these paths: Failed makes edits and queueing return
 * quietly, and Released makes queueing throw. The manager exists only between class start-up and
 * clean-up, so code here tests it for null.
 */
#include "graphics/generated/generated_material.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "graphics/generated/generated_material_host.h"
#include "graphics/generated/generated_texture.h"
#include "graphics/generated/generator_archive.h"
#include "graphics/generated/material_job_manager.h"
#include "graphics/texture/texture_service_slots.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_table.h"
#include "scripting/script_exception.h"
#include "serialize/class_transfer_routines.h"

namespace {

// The generation modes that start a regeneration when the material is loaded.
bool RegeneratesOnLoad(int32_t mode) { return mode == 1 || mode == 4; }

// Generation mode 3 keeps its stored pixels: while content plays its inputs stay as they are.
constexpr int32_t StoredPixelsMode = 3;

}  // namespace

namespace {

// The class's start-up and clean-up: the job manager lives from the one to the other, and the
// texture reload regenerates every generated material meanwhile.
void StartJobManager()
{
    // The manager is created before the reload hook is set, and StopJobManager undoes the two in
    // reverse, so the hook is never set without a manager behind it.
    MaterialJobManager::Create(GeneratedMaterialHost::Instance());
    GetTextureServiceSlots().ReloadGeneratedTextures = &GeneratedMaterial::RegenerateAll;
}

void StopJobManager()
{
    GetTextureServiceSlots().ReloadGeneratedTextures = nullptr;
    MaterialJobManager::DestroyInstance();
}

}  // namespace

void GeneratedMaterial::RegisterClass()
{
    RegisterNativeClass<GeneratedMaterial, Material>("GeneratedMaterial",
                                                     {.postInitialise = &StartJobManager, .cleanup = &StopJobManager});
}

void GeneratedMaterial::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<GeneratedMaterial>::routines);
}

GeneratedMaterial::GeneratedMaterial(MemoryLabel label, CreateMode mode) : Material(label, mode)
{
    if (const MaterialJobManager* manager = MaterialJobManager::Get())
        loadEpoch = manager->LoadEpoch();
}

GeneratedMaterial::~GeneratedMaterial()
{
    // The manager knows a dependent by the linked instance's address and this object's id. Both
    // are read here, while state still holds its package.
    if (MaterialJobManager* manager = MaterialJobManager::Get(); manager != nullptr && state.package != nullptr)
        manager->UnlinkDependent(reinterpret_cast<uintptr_t>(state.package->instance), uint32_t(GetInstanceId()));
}

// Gives null both for an id without an object and for an object of another class, so the cast is
// made only after the type check.
GeneratedMaterial* GeneratedMaterial::FromInstanceId(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(typeRecord) ? static_cast<GeneratedMaterial*>(object) : nullptr;
}

// ======== Stored form ========

void GeneratedMaterial::BeforeRead() { Material::BeforeRead(); }

// Counterpart of PrepareWrite: the mode travels through storedMode, and the working copy in state
// is set from it after each read. Bypassing the cache is not carried across a load.
void GeneratedMaterial::AfterFieldsRead()
{
    Material::AfterFieldsRead();
    state.generationMode = storedMode;
    state.flags &= ~(GeneratorStateFlags::CacheBypassed | GeneratorStateFlags::StoredModeBit);
    NameGeneratorAfterObject();
}

void GeneratedMaterial::PrepareWrite()
{
    storedMode = state.generationMode;
    state.flags &= ~GeneratorStateFlags::CacheBypassed;
    NameGeneratorAfterObject();
}

// Fills only an empty name, so a generator name that is already set survives a later renaming of
// the object.
void GeneratedMaterial::NameGeneratorAfterObject()
{
    if (state.generatorName.empty())
        state.generatorName = GetName();
}

// ======== Life cycle ========

void GeneratedMaterial::PrepareGeneratorState()
{
    auto* archiveObject = static_cast<GeneratorArchive*>(nullptr);
    // The reference may resolve to nothing or to an object of another type; both count as having
    // no archive.
    if (NativeObject* object = archive.Dereference(); object != nullptr && object->IsDerivedFrom(GeneratorArchive::typeRecord))
        archiveObject = static_cast<GeneratorArchive*>(object);
    state.ShareContent(archiveObject != nullptr ? archiveObject->Content() : nullptr);
    // Mode 3 can do without an archive because it keeps stored pixels. In other modes the missing
    // archive sets Failed, which stops later queueing and input changes.
    if (archiveObject == nullptr && state.generationMode != StoredPixelsMode)
        state.flags |= GeneratorStateFlags::Failed;
    size_t images = 0;
    for (const GeneratorInput& input : state.inputs)
        images += input.valueType == InputValueType::Image ? 1 : 0;
    // One slot per image input, in input order. For the inputs float, image, float, image there
    // are two slots, and the last input owns slot 1.
    state.imageSlots.resize(images);
    size_t slot = 0;
    for (const GeneratorInput& input : state.inputs) {
        if (input.valueType == InputValueType::Image)
            state.imageSlots[slot++].textureId = input.value.texture.instanceId;
    }
}

void GeneratedMaterial::OnLoaded(LoadMode mode)
{
    Material::OnLoaded(mode);
    state.ownerId = GetInstanceId();
    // Must precede the queueing below, since it may set the Failed flag that QueueRegeneration
    // tests.
    PrepareGeneratorState();
    Bind();
    ResolveAlphaSources();
    // Set before queueing, so the job finds the request for a full regeneration already in the
    // state.
    state.flags |= GeneratorStateFlags::RegenerateAll;
    if (RegeneratesOnLoad(state.generationMode))
        QueueRegeneration("Load", false);
    if (MaterialJobManager* manager = MaterialJobManager::Get())
        manager->AddAnimated(*this);
}

GeneratedMaterial* GeneratedMaterial::Clone() const
{
    auto* copy = static_cast<GeneratedMaterial*>(ProduceObject(&typeRecord, 0, Label50, CreateMode::Normal));
    if (copy == nullptr)
        return nullptr;
    copy->Reset();
    // The life-cycle calls run before the archive and inputs are copied. The flags they leave are
    // replaced below by a set derived from the source.
    copy->OnLoaded(LoadMode::MadeByCode);
    copy->archive = archive;
    copy->state.generatorName = state.generatorName;
    copy->firstSize = firstSize;
    copy->secondSize = secondSize;
    copy->flagSetting = flagSetting;
    // Emptied first so that the list ends up with exactly the source's references, in the same
    // order. At this point both materials name the same textures.
    copy->outputs.Resize(0);
    for (const ObjectRef& output : outputs)
        copy->outputs.PushBack(output);
    copy->updateInterval = updateInterval;
    copy->state.inputs = state.inputs;
    // The source's flags are taken over except FixedLinkInputs, so changing a reserved link input
    // on the copy does not by itself drop a link.
    copy->state.flags = (state.flags & ~GeneratorStateFlags::FixedLinkInputs) | GeneratorStateFlags::DuplicateOutputs |
                        GeneratorStateFlags::UseLinkCache;
    copy->state.ShareContent(state.archiveContent);
    copy->state.generationMode = state.generationMode;
    copy->state.contentHash = state.contentHash;
    // Skipped for a released source, because preparing would share the archive's content again.
    // The Released flag itself was copied above.
    if ((state.flags & GeneratorStateFlags::Released) == 0)
        copy->PrepareGeneratorState();
    return copy;
}

// Callers put this before their changes, since the exception leaves the operation at this point.
void GeneratedMaterial::ThrowIfReleased(const char* operation)
{
    if ((state.flags & GeneratorStateFlags::Released) != 0)
        ScriptException::ThrowD("The generator data of the generated material '%s' was released; %s is not possible",
                                GetName(), operation);
}

bool GeneratedMaterial::HasLiveOutput(uint32_t textureId)
{
    for (const ObjectRef& output : outputs) {
        // Instance ids are signed while texture ids are unsigned, so the comparison is made on the
        // same 32 bits: -10 matches 4294967286. The first match decides the answer.
        if (uint32_t(output.instanceId) != textureId)
            continue;
        const GeneratedTexture* texture = GeneratedTexture::FromInstanceId(output.instanceId);
        // Live means that the texture object exists, has content and was uploaded with a nonzero
        // width.
        return texture != nullptr && texture->HasContent() && texture->UploadedSize().width != 0;
    }
    return false;
}

void GeneratedMaterial::RefreshGeneratorState() { PrepareGeneratorState(); }

void GeneratedMaterial::DropLink()
{
    // Has to run before ReleaseShared, because the key for unlinking is read from the package.
    if (MaterialJobManager* manager = MaterialJobManager::Get(); manager != nullptr && state.package != nullptr)
        manager->UnlinkDependent(reinterpret_cast<uintptr_t>(state.package->instance), uint32_t(GetInstanceId()));
    state.ReleaseShared();
    // Every input is marked, not just edited ones, so that after the link is gone none counts as
    // unchanged.
    for (GeneratorInput& input : state.inputs)
        input.flags |= InputFlags::Changed;
    state.flags |= GeneratorStateFlags::RegenerateAll;
}

// Settings 0, 1 and 2 become levels 1, 2 and 3, and 3 shares level 3. Any other value, negative
// ones included, gives level 0, though sizeSetting still keeps the number as passed.
void GeneratedMaterialCache::SetSize(int32_t size)
{
    sizeSetting = size;
    switch (size) {
    case 0: level = 1; break;
    case 1: level = 2; break;
    case 2:
    case 3: level = 3; break;
    default: level = 0; break;
    }
}

// Returns the requested setting, not the level: 7 comes back as 7 although the level becomes 0.
// Without a cache the result is 0, which is also what setting 0 returns.
int32_t GeneratedMaterial::SetCacheSize(int32_t size)
{
    if (!cache)
        return 0;
    cache->SetSize(size);
    return size;
}

void GeneratedMaterial::FreezeAndReleaseSourceData()
{
    if ((state.flags & GeneratorStateFlags::Released) != 0)
        return;
    DropLink();
    // DropLink has just set RegenerateAll, so it is cleared after that call. Released also turns a
    // second call into a no-op.
    state.flags = (state.flags & ~GeneratorStateFlags::RegenerateAll) | GeneratorStateFlags::Released;
}

// ======== Inputs ========

GeneratorInput* GeneratedMaterial::FindInput(const char* name) { return FindGeneratorInput(state.inputs, name); }

// An unknown name reads as 0, which callers cannot tell from a stored 0.
float GeneratedMaterial::GetFloat(const char* name)
{
    const GeneratorInput* input = FindInput(name);
    return input != nullptr ? input->value.components[0] : 0.0f;
}

bool GeneratedMaterial::GetBoolean(const char* name)
{
    const GeneratorInput* input = FindInput(name);
    // The comparison is strict, so a value exactly at the threshold reads as false, as does an
    // unknown name.
    return input != nullptr && input->value.components[0] > GeneratorInputConstants::BooleanThreshold;
}

InputValue GeneratedMaterial::GetVector(const char* name)
{
    const GeneratorInput* input = FindInput(name);
    InputValue value;
    if (input != nullptr)
        std::memcpy(value.components, input->value.components, sizeof(value.components));
    return value;
}

int32_t GeneratedMaterial::GetEnumIndex(const char* name)
{
    const GeneratorInput* input = FindInput(name);
    if (input == nullptr)
        return -1;
    // Compared in double: a stored component may lie outside every integer (or be NaN).
    const double wanted = std::trunc(double(input->value.components[0]));
    // With entries valued 1, 2 and 5, a stored 2.9 is cut to 2 and gives index 1. The first of
    // several equal entries wins; NaN equals none and ends at -1.
    for (size_t index = 0; index < input->entries.size(); ++index) {
        if (double(input->entries[index].value) == wanted)
            return int32_t(index);
    }
    return -1;
}

bool GeneratedMaterial::IsInputHinted(const char* name)
{
    const GeneratorInput* input = FindInput(name);
    return input != nullptr && (input->flags & InputFlags::Hinted) != 0;
}

void GeneratedMaterial::SetInputHinted(const char* name, bool on)
{
    if (GeneratorInput* input = FindInput(name))
        input->flags = on ? (input->flags | InputFlags::Hinted) : (input->flags & ~InputFlags::Hinted);
}

void GeneratedMaterial::ClearInputHints()
{
    // Checked before the loop although QueueRegeneration checks too: a released material thus
    // throws with its hints still intact.
    ThrowIfReleased("ClearInputHints");
    for (GeneratorInput& input : state.inputs)
        input.flags &= ~InputFlags::Hinted;
    QueueRegeneration("ClearInputHints", true);
}

void GeneratedMaterial::QueueRegeneration(const char* operation, bool immediate)
{
    MaterialJobManager* manager = MaterialJobManager::Get();
    // These quiet returns come before the release check, so a failed material, or one without a
    // manager, does not throw even when released.
    if (manager == nullptr || (state.flags & GeneratorStateFlags::Failed) != 0)
        return;
    ThrowIfReleased(operation);
    // Counted before the manager receives the material, so the count already includes the job once
    // it is queued.
    pendingJobs.fetch_add(1);
    manager->QueueMaterial(*this, immediate);
}

bool GeneratedMaterial::CanEdit()
{
    // Edits are refused only when both hold: the global flag is set and the mode is 3. The setters
    // then return without storing anything, after the warning below.
    if (!GetGlobalFlag() || state.generationMode != StoredPixelsMode)
        return true;
    const std::string message =
        std::string("The generated material '") + GetName() + "' keeps its stored pixels and cannot be changed while playing";
    ReportAt(message.c_str(), ReportMode::Warning, GetInstanceId());
    return false;
}

void GeneratedMaterial::ForwardInputChange(GeneratorInput* input, const InputValue& value)
{
    // On a failed material the new value is dropped silently, without reaching the input.
    if ((state.flags & GeneratorStateFlags::Failed) != 0)
        return;
    ApplyInputValue(input, value);
}

void GeneratedMaterial::SetFloat(const char* name, float value)
{
    if (!CanEdit())
        return;
    if (GeneratorInput* input = FindInput(name)) {
        InputValue stored;
        stored.components[0] = value;
        ForwardInputChange(input, stored);
    }
}

void GeneratedMaterial::SetBoolean(const char* name, bool value)
{
    if (!CanEdit())
        return;
    if (GeneratorInput* input = FindInput(name)) {
        InputValue stored;
        // Booleans live as numbers in the first component; GetBoolean turns them back by comparing
        // with its threshold.
        stored.components[0] = value ? GeneratorInputConstants::FullValue : 0.0f;
        ForwardInputChange(input, stored);
    }
}

void GeneratedMaterial::SetVector(const char* name, float x, float y, float z, float w)
{
    if (!CanEdit())
        return;
    if (GeneratorInput* input = FindInput(name)) {
        InputValue stored;
        stored.components[0] = x;
        stored.components[1] = y;
        stored.components[2] = z;
        stored.components[3] = w;
        ForwardInputChange(input, stored);
    }
}

void GeneratedMaterial::SetEnumIndex(const char* name, int32_t position)
{
    if (!CanEdit())
        return;
    GeneratorInput* input = FindInput(name);
    // The negative test comes before the conversion to size_t, which would turn -1 into a huge
    // index.
    if (input == nullptr || position < 0 || size_t(position) >= input->entries.size())
        return;
    InputValue stored;
    // Takes a position but stores the entry's value: with entries 10, 20 and 30, position 1 stores
    // 20, and GetEnumIndex then finds position 1 again.
    stored.components[0] = float(input->entries[size_t(position)].value);
    ForwardInputChange(input, stored);
}

void GeneratedMaterial::SetTexture(const char* name, int32_t textureId)
{
    if (!CanEdit())
        return;
    size_t slot = 0;
    GeneratorInput* found = nullptr;
    // A plain FindInput would not do, because the number of texture inputs before the match is
    // needed as its slot. For float, texture A, texture B, the name of B ends with slot 1.
    for (GeneratorInput& input : state.inputs) {
        if (std::strcmp(input.name.c_str(), name) == 0) {
            found = &input;
            break;
        }
        if (input.widgetKind == InputWidget::Texture)
            ++slot;
    }
    if (found == nullptr || found->widgetKind != InputWidget::Texture || slot >= state.imageSlots.size())
        return;
    // The texture id is kept in two places, the image slot and the input's value, so a change has
    // to write both.
    state.imageSlots[slot].textureId = textureId;
    InputValue stored;
    stored.texture.instanceId = textureId;
    ForwardInputChange(found, stored);
}

void GeneratedMaterial::ApplyInputValue(GeneratorInput* input, const InputValue& value)
{
    if (input == nullptr)
        return;
    // Marks are set only when StoreValue returns true.
    if (input->StoreValue(value)) {
        input->flags |= InputFlags::Unsent;
        if (state.generationMode == 4 || state.generationMode == 5) {
            // In modes 4 and 5 the state is tied to the content cache. CacheBypassed makes
            // LoadFromCache and StoreInCache return early, so the edited result neither comes from
            // the folder nor goes into it, and all inputs are marked for the full regeneration.
            state.flags |= GeneratorStateFlags::CacheBypassed | GeneratorStateFlags::RegenerateAll;
            for (GeneratorInput& each : state.inputs)
                each.flags |= InputFlags::Changed;
        }
    }
    // A link made with its reserved inputs fixed cannot serve once one of them is set, so it is
    // given up. This happens even if StoreValue returned false; clearing the flag first keeps the
    // next change from dropping the link again.
    if ((state.flags & GeneratorStateFlags::FixedLinkInputs) != 0 && input->IsReservedLinkInput()) {
        state.flags &= ~GeneratorStateFlags::FixedLinkInputs;
        DropLink();
        GeneratorArchiveContent* content = nullptr;
        if (NativeObject* object = archive.Dereference(); object != nullptr && object->IsDerivedFrom(GeneratorArchive::typeRecord))
            content = static_cast<GeneratorArchive*>(object)->Content();
        // DropLink released what the state shared, so the archive's content is attached again for
        // the next link; without a matching archive object it is null.
        state.ShareContent(content);
    }
}
