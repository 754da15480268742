/*
 * Keeps a material in two layers: the lasting shader reference, saved values and keyword string,
 * and a reference-counted block with the sheet, keyword set, tags and hashes that drawing reads.
 * ApplyShaderDefaults builds the sheet from the shader's defaults and the saved values, and
 * RebuildDerivedState then computes the hashes. Methods that change the block call
 * MakeSharedDataUnique before they write, so that earlier holders keep what they acquired. A
 * change that makes a hash stale sets StateDirty, and PrepareAndAcquireSharedData does the
 * postponed work before it hands out a reference.
 */
#include "graphics/materials/material.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/global_run_flag.h"
#include "core/text/format_string.h"
#include "graphics/generated/generated_material.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_value_lookup.h"
#include "objects/instance_id_map.h"
#include "objects/unreferenced_object_collector.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/field_visitors/field_list_routines.h"

namespace {

// The instance id of the default material, 0 until it is made.
int32_t defaultMaterialId = 0;
int32_t placeholderMaterialId = 0;

// Once the graphics and the managers are up: the material that stands in where one is missing.
void CreatePlaceholderMaterial()
{
    if (Material::GetPlaceholderMaterial() == nullptr)
    {
        Material* placeholder = Material::CreateNew();
        if (placeholder != nullptr)
            placeholder->SetHideFlags(NativeObject::EngineMadeHideFlags);
        placeholderMaterialId = NativeObject::InstanceIdOrZero(placeholder);
    }
}

void VisitMaterialReferences(NativeObject& object, bool, MarkingContext& context)
{
    static_cast<const Material&>(object).MarkReferences(context);
}

void InitializeClassMaterials()
{
    GlobalCallbacks::Get().Register<GlobalList::GraphicsAndManagersReady>(&CreatePlaceholderMaterial);
    UnreferencedObjectCollector::SetClassVisitor(Material::PersistentId, &VisitMaterialReferences);
}

// Undoes both registrations and zeroes the ids, so that after a new registration the default and
// placeholder materials are made afresh.
void ForgetClassMaterials()
{
    GlobalCallbacks::Get().Unregister<GlobalList::GraphicsAndManagersReady>(&CreatePlaceholderMaterial);
    UnreferencedObjectCollector::SetClassVisitor(Material::PersistentId, nullptr);
    defaultMaterialId = 0;
    placeholderMaterialId = 0;
}

const PropertySheet* GlobalSheetOf(const GlobalShaderProperties* globals)
{
    return globals != nullptr ? &globals->sheet : nullptr;
}

}  // namespace

void Material::RegisterClass()
{
    RegisterNativeClass<Material, NamedObject>("Material",
                                               {.initialise = &InitializeClassMaterials, .cleanup = &ForgetClassMaterials});
}

void Material::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<Material>::routines);
}

Material::Material(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

Material::~Material()
{
    ReleaseSharedData();
    savedProperties.Clear();
}

// ======== Creation ========

Material* Material::CreateNew(MemoryLabel label)
{
    auto* material = static_cast<Material*>(ProduceObject(&typeRecord, 0, label, CreateMode::Normal));
    if (material == nullptr)
        return nullptr;
    // Reset and OnLoaded bring the object to the state of a loaded one, with its block made and
    // the default shader's values applied where that shader has a runtime.
    material->Reset();
    material->OnLoaded(LoadMode::InPlace);
    return material;
}

Material* Material::CreateWithShader(Shader* shader, uint32_t hideFlags)
{
    Material* material = CreateNew();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    // A shader with instance id 0 cannot be found again by id, so it is kept as a plain pointer in
    // unstoredShader. For a null shader both stay empty and GetShader falls back to the default
    // one.
    material->shader = ObjectRef{NativeObject::InstanceIdOrZero(shader)};
    material->unstoredShader = material->shader.instanceId == 0 ? shader : nullptr;
    material->MakeSharedDataUnique();
    // Written here because ApplyShaderDefaults leaves the block alone when neither this shader nor
    // the default one resolves.
    if (material->sharedData != nullptr)
        material->sharedData->shader = material->ResolveShader();
    material->ApplyShaderDefaults();
    return material;
}

Material* Material::CreateCopy(const Material& source, uint32_t hideFlags)
{
    Material* material = CreateNew();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->shader = source.shader;
    material->unstoredShader = source.unstoredShader;
    material->MakeSharedDataUnique();
    if (material->sharedData != nullptr)
        material->sharedData->shader = material->ResolveShader();
    material->savedProperties.MergeMissing(source.savedProperties);
    material->ApplyShaderDefaults();
    // Brings over the keywords, tags, queue and flags, which the saved properties do not hold. The
    // cast only fits the parameter type: CopyNonPropertyState reads its source and does not change
    // it.
    material->CopyNonPropertyState(const_cast<Material&>(source));
    return material;
}

Material* Material::FromInstanceId(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(typeRecord) ? static_cast<Material*>(object) : nullptr;
}

Material* Material::GetPlaceholderMaterial() { return FromInstanceId(placeholderMaterialId); }

// Tells the collector which objects this material keeps in use: its shader and its saved textures.
// A shader held only in unstoredShader has no id to be marked by.
void Material::MarkReferences(MarkingContext& context) const
{
    context.MarkById(shader.instanceId);
    for (const auto& [id, texture] : savedProperties.textures)
        context.MarkById(texture.texture.instanceId);
}

Material* Material::GetDefaultMaterial()
{
    if (Material* existing = FromInstanceId(defaultMaterialId))
        return existing;
    Shader* shader = GetDefaultShader();
    Material* material = CreateWithShader(shader, EngineMadeHideFlags);
    if (material != nullptr && shader == nullptr)
        material->SetName(DefaultMaterialName);
    defaultMaterialId = NativeObject::InstanceIdOrZero(material);
    return material;
}

Material* Material::GetInstanceForOwner(Material* material, const NativeObject* owner, bool quiet)
{
    if (material == nullptr)
        material = GetDefaultMaterial();
    if (material == nullptr)
        return nullptr;
    const int32_t ownerInstanceId = NativeObject::InstanceIdOrZero(owner);
    // An owner that passes in its own instance gets it back, so repeated calls do not pile up
    // copies. A null owner has id 0 and so gets back a material that is no one's instance.
    if (material->ownerId == ownerInstanceId)
        return material;
    if (!quiet && !GetGlobalFlag())
        Report("A material is instanced for this object while the engine is not running; the instance stays with "
               "the object in place of the shared material",
               0, "", MaterialReportLine::InstancedForObject, ReportMode::Error, ownerInstanceId, 0, 0);
    // Fills the source's block first, so that the copy below starts from applied defaults instead
    // of an empty sheet.
    material->EnsureDefaults();
    // A generated material's instance is a generated material of its own, sharing the archive.
    auto* instance = material->GetTypeRecord() == &GeneratedMaterial::typeRecord
                         ? static_cast<GeneratedMaterial*>(material)->Clone()
                         : static_cast<Material*>(ProduceObject(&typeRecord, 0, Label50, CreateMode::Normal));
    if (instance == nullptr)
        return nullptr;
    const std::string name = std::string(material->GetName()) + InstanceNameSuffix;
    instance->SetName(name.c_str());
    instance->shader = material->shader;
    instance->unstoredShader = material->unstoredShader;
    instance->ownerId = ownerInstanceId;
    instance->ReleaseSharedData();
    if (material->sharedData != nullptr) {
        instance->sharedData = MaterialSharedData::CreateCopy(*material->sharedData);
        if (instance->sharedData != nullptr)
            instance->sharedData->ownerMaterialId = instance->GetInstanceId();
    }
    instance->CopyNonPropertyState(*material);
    // Assigned after CopyNonPropertyState, whose EnsureDefaults may add shader defaults to the
    // instance's saved values; this replaces them with the material's exact set.
    instance->savedProperties = material->savedProperties;
    return instance;
}

// ======== Life cycle ========

void Material::Reset() { ResetWithShader(ResolveShader()); }

MaterialSharedData* Material::EnsureBlock()
{
    if (sharedData == nullptr)
        sharedData = MaterialSharedData::Create();
    return sharedData;
}

void Material::ResetWithShader(Shader* newShader)
{
    if (EnsureBlock() == nullptr)
        return;
    MakeSharedDataUnique();
    sharedData->sheet.Clear();
    sharedData->ClearPassCache();
    sharedData->ClearFlag(MaterialBlockFlag::DefaultsApplied);
    // The saved values have to go too, or ApplyShaderDefaults would lay them over the shader's
    // defaults again.
    savedProperties.Clear();
    MakeSharedDataUnique();
    sharedData->shader = newShader;
    if (newShader != nullptr || GetDefaultShader() != nullptr)
        OnShaderChanged();
}

void Material::OnLoaded(LoadMode)
{
    if (EnsureBlock() == nullptr)
        return;
    MakeSharedDataUnique();
    // The set is parsed from keywordString, the lasting form of the keywords. The sheet is then
    // emptied and its flag cleared, so that when ApplyShaderDefaults finds no shader,
    // EnsureDefaults tries again later.
    sharedData->keywords.FromString(keywordString);
    sharedData->sheet.Clear();
    sharedData->ClearPassCache();
    sharedData->ClearFlag(MaterialBlockFlag::DefaultsApplied);
    ApplyShaderDefaults();
}

// ======== Shared data ========

void Material::MakeSharedDataUnique()
{
    // Copy on write. A count of 1 means that only this material holds the block. With a count of
    // 2, say the material and a queued draw, the material moves to a copy with count 1 and the
    // draw keeps the old block, whose count falls to 1. sharedData may point elsewhere afterwards,
    // so do not write through a pointer or reference into the block that was taken before the
    // call.
    if (sharedData == nullptr || sharedData->GetRefCount() == 1)
        return;
    MaterialSharedData* copy = MaterialSharedData::CreateCopy(*sharedData);
    if (copy == nullptr)
        return;
    sharedData->Release();
    sharedData = copy;
}

void Material::EnsureDefaults()
{
    if (sharedData == nullptr || !sharedData->HasFlag(MaterialBlockFlag::DefaultsApplied) ||
        sharedData->shader == nullptr)
        ApplyShaderDefaults();
}

// The way into drawing: does the work that setters put off, first the defaults, then the hashes if
// a state property or keyword changed. The caller owns the added reference and must Release it;
// while it is held, the material's next write goes to a copy.
MaterialSharedData* Material::PrepareAndAcquireSharedData()
{
    if (EnsureBlock() == nullptr)
        return nullptr;
    EnsureDefaults();
    if (sharedData->HasFlag(MaterialBlockFlag::StateDirty))
        RebuildDerivedState();
    sharedData->AddRef();
    return sharedData;
}

// Builds nothing: a block whose defaults are not applied or whose hashes are stale gives null
// instead of being brought up to date. The caller releases the reference here too.
MaterialSharedData* Material::TryAcquireSharedData()
{
    if (sharedData == nullptr || !sharedData->HasFlag(MaterialBlockFlag::DefaultsApplied) ||
        sharedData->HasFlag(MaterialBlockFlag::StateDirty))
        return nullptr;
    sharedData->AddRef();
    return sharedData;
}

void Material::ReleaseSharedData()
{
    if (sharedData != nullptr)
        sharedData->Release();
    sharedData = nullptr;
}

void Material::UnloadSharedData()
{
    if (sharedData == nullptr)
        return;
    sharedData->ClearFlag(MaterialBlockFlag::DefaultsApplied);
    ReleaseSharedData();
}

void Material::ApplyShaderDefaults()
{
    Shader* resolved = GetShader();
    if (resolved == nullptr)
        return;
    if (resolved->GetRuntime() == nullptr) {
        // A shader left without a runtime (its programs failed, and no error shader stands in)
        // has no defaults, and draws nothing: the material must not go on drawing with the
        // shader it had before.
        if (sharedData != nullptr && sharedData->shader != resolved) {
            MakeSharedDataUnique();
            sharedData->shader = resolved;
        }
        return;
    }
    const ShaderRuntime& runtime = *resolved->GetRuntime();
    if (EnsureBlock() == nullptr)
        return;
    MakeSharedDataUnique();
    if (runtime.defaultProperties != nullptr) {
        // The order matters. The shader's defaults come first, then the saved set gains the
        // properties it lacks, then the saved values are laid over the sheet. With a default gloss
        // of 0.5 and cutoff of 0.1, and a saved gloss of 0.8, the saved set and the sheet both end
        // with gloss 0.8 and cutoff 0.1. A value written only to the sheet is lost here; what
        // should last belongs in savedProperties.
        sharedData->sheet.CopyFrom(*runtime.defaultProperties);
        savedProperties.AddMissingFromSheet(*runtime.defaultProperties);
    } else {
        sharedData->sheet.Clear();
    }
    savedProperties.ApplyToSheet(sharedData->sheet);
    // Set before RebuildDerivedState, which leaves the hashes at 0 without this flag.
    sharedData->SetFlag(MaterialBlockFlag::DefaultsApplied);
    sharedData->shader = resolved;
    sharedData->ownerMaterialId = GetInstanceId();
    RebuildDerivedState();
}

void Material::RebuildDerivedState()
{
    if (sharedData == nullptr)
        return;
    MakeSharedDataUnique();
    sharedData->ClearFlag(MaterialBlockFlag::StateDirty);
    // Zeroed before the early return, so that a material whose shader has no runtime does not
    // carry the hashes of an earlier shader.
    sharedData->typedPassHash = 0;
    sharedData->renderStateHash = 0;
    Shader* resolved = ResolveShader();
    if (resolved == nullptr || resolved->GetRuntime() == nullptr ||
        !sharedData->HasFlag(MaterialBlockFlag::DefaultsApplied))
        return;
    ShaderRuntime& runtime = *resolved->GetRuntime();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (ShaderPassRuntime* typed = resolved->GetTypedPass(resolved->GetActiveSubShaderIndex(), nullptr))
        sharedData->typedPassHash = typed->ComputeParameterHash(sharedData->keywords, &sharedData->sheet, globals);
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    // Render state can take its numbers from the material, the global properties or the device's
    // built-in values, so the hash is computed over all three sources for the ids the shader uses.
    const ValueLookupSources sources{&sharedData->sheet, GlobalSheetOf(globals),
                                     device != nullptr ? &device->GetBuiltinValues() : nullptr};
    sharedData->renderStateHash =
        ComputeRenderStateHash(runtime.usedPropertyIds.data(), uint32_t(runtime.usedPropertyIds.size()), sources);
    for (const auto& subShader : runtime.subShaders)
        for (ShaderPassRuntime* pass : subShader->passes)
            if (pass != nullptr)
                pass->PrepareRenderState(int32_t(sharedData->renderStateHash), &sharedData->sheet,
                                         GlobalSheetOf(globals));
}

// Only flags the block and leaves the rebuilding to PrepareAndAcquireSharedData, so ten changes
// before a draw cost one rebuild. Before the defaults are applied there is nothing to flag, since
// ApplyShaderDefaults ends with a rebuild anyway.
void Material::MarkDirtyIfStateProperty(ShaderPropertyId id)
{
    Shader* resolved = ResolveShader();
    if (resolved == nullptr || resolved->GetRuntime() == nullptr || sharedData == nullptr ||
        !sharedData->HasFlag(MaterialBlockFlag::DefaultsApplied))
        return;
    MakeSharedDataUnique();
    sharedData->shader = resolved;
    const ShaderRuntime& runtime = *resolved->GetRuntime();
    if (const ShaderPassRuntime* typed = resolved->GetTypedPass(resolved->GetActiveSubShaderIndex(), nullptr)) {
        const auto& ids = typed->stateProperties;
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            sharedData->SetFlag(MaterialBlockFlag::StateDirty);
            return;
        }
    }
    // renderStateHash is computed from the values of these ids, so a change to one of them makes
    // it stale.
    const auto& used = runtime.usedPropertyIds;
    if (std::find(used.begin(), used.end(), id) != used.end())
        sharedData->SetFlag(MaterialBlockFlag::StateDirty);
}

// Empties the sheet but keeps the saved values, from which EnsureDefaults can fill it again.
void Material::ReleaseSheetContents()
{
    if (sharedData == nullptr)
        return;
    MakeSharedDataUnique();
    sharedData->sheet.Clear();
    sharedData->ClearPassCache();
    sharedData->ClearFlag(MaterialBlockFlag::DefaultsApplied);
}

void Material::DetachShaderFromAll(const Shader* departing)
{
    DynamicArray<NativeObject*> materials{LabelTempThread};
    InstanceIdMap::FindObjectsOfType(typeRecord, materials, false);
    for (NativeObject* object : materials) {
        auto* material = static_cast<Material*>(object);
        if (material->sharedData == nullptr)
            continue;
        material->MakeSharedDataUnique();
        // The block holds the shader as a bare pointer, so it has to be replaced before the shader
        // goes.
        if (material->sharedData->shader == departing)
            material->sharedData->shader = GetCachedDefaultShader();
        material->sharedData->ClearPassCache();
    }
}

// ======== Shader, queue, passes, tags ========

Shader* Material::ResolveShader() const
{
    if (shader.instanceId == 0)
        return unstoredShader;
    // The id may name an object that is not loaded yet or one of another type, hence the load and
    // the type check.
    NativeObject* object = ObjectRef::FindOrLoad(shader.instanceId);
    return object != nullptr && object->IsDerivedFrom(Shader::typeRecord) ? static_cast<Shader*>(object) : nullptr;
}

Shader* Material::GetShader() const
{
    // Code that must know the material's own shader calls ResolveShader; here a missing one is
    // replaced, so the result is null only when there is no default shader either.
    if (Shader* resolved = ResolveShader())
        return resolved;
    return GetDefaultShader();
}

void Material::SetShader(Shader* newShader)
{
    shader = ObjectRef{NativeObject::InstanceIdOrZero(newShader)};
    unstoredShader = shader.instanceId == 0 ? newShader : nullptr;
    OnShaderChanged();
}

void Material::OnShaderChanged()
{
    // A queue chosen for the old shader would hide the new one's, so it goes back to -1, and the
    // empty value takes away the replacement tag's override. Keywords and saved values stay: a
    // property that both shaders have keeps its saved value.
    customRenderQueue = -1;
    SetOverrideTag(ReplacementTagName, "");
    if (EnsureBlock() == nullptr)
        return;
    MakeSharedDataUnique();
    sharedData->keywords.FromString(keywordString);
    ApplyShaderDefaults();
}

int32_t Material::GetRenderQueue() const
{
    // 0 is a valid custom queue; only negative values defer to the shader.
    if (customRenderQueue >= 0)
        return customRenderQueue;
    const Shader* resolved = GetShader();
    const ShaderRuntime* runtime = resolved != nullptr ? resolved->GetRuntime() : nullptr;
    return runtime != nullptr ? runtime->renderQueue : DefaultRenderQueue;
}

int32_t Material::GetPassCount() const
{
    const Shader* resolved = GetShader();
    const ShaderRuntime* runtime = resolved != nullptr ? resolved->GetRuntime() : nullptr;
    const SubShaderRuntime* active = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    return active != nullptr ? active->passCount : 0;
}

std::string Material::GetPassName(int32_t passIndex) const
{
    const Shader* resolved = GetShader();
    if (resolved == nullptr) {
        Report(FormatString("Material '%s' has no shader to take the name of pass %d from", GetName(), passIndex)
                   .c_str(),
               0, "", MaterialReportLine::NoShaderForPassName, ReportMode::Error, 0, 0, 0);
        return std::string();
    }
    const ShaderRuntime* runtime = resolved->GetRuntime();
    const SubShaderRuntime* active = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    const int32_t count = active != nullptr ? active->passCount : 0;
    // Both the count and the list's length bound the index, and a null slot is treated as out of
    // range. With 3 passes, 0 to 2 can give a name while 3 and -1 are reported; with no active
    // subshader the count is 0 and any index is reported.
    if (passIndex >= 0 && passIndex < count && size_t(passIndex) < active->passes.size() &&
        active->passes[size_t(passIndex)] != nullptr)
        return std::string(active->passes[size_t(passIndex)]->name.c_str());
    Report(FormatString("Pass index %d of material '%s' is out of range: its shader has %d passes", passIndex,
                        GetName(), count)
               .c_str(),
           0, "", MaterialReportLine::PassIndexOutOfRange, ReportMode::Error, 0, 0, 0);
    return std::string();
}

int32_t Material::FindPass(std::string_view name) const
{
    const Shader* resolved = GetShader();
    if (resolved == nullptr) {
        // A string_view need not end in a null character, which the format's %s relies on.
        const std::string text(name);
        Report(FormatString("Material '%s' has no shader to find the pass '%s' in", GetName(), text.c_str()).c_str(),
               0, "", MaterialReportLine::NoShaderForFindPass, ReportMode::Error, 0, 0, 0);
        return -1;
    }
    const ShaderRuntime* runtime = resolved->GetRuntime();
    const SubShaderRuntime* active = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (active == nullptr)
        return -1;
    // The first pass with the name wins. No match gives -1 without a report, unlike a missing
    // shader.
    for (size_t index = 0; index < active->passes.size(); ++index) {
        const ShaderPassRuntime* pass = active->passes[index];
        if (pass != nullptr && std::string_view(pass->name.c_str(), pass->name.size()) == name)
            return int32_t(index);
    }
    return -1;
}

int32_t Material::GetTagIndex(int32_t tagName, bool activeOnly)
{
    if (sharedData != nullptr) {
        // The material's own override hides the shader's tag; a negative value means that there is
        // none. The default shader is not asked, since the lookup below uses ResolveShader.
        const int32_t value = sharedData->FindOverrideTag(tagName);
        if (value >= 0)
            return value;
    }
    const Shader* resolved = ResolveShader();
    if (resolved != nullptr && resolved->GetRuntime() != nullptr)
        return resolved->GetRuntime()->GetTag(tagName, activeOnly);
    return -1;
}

std::string Material::GetTag(std::string_view tagName, bool activeOnly, std::string_view defaultText)
{
    const int32_t index = GetTagIndex(ShaderNameToIndex(tagName), activeOnly);
    return index < 0 ? std::string(defaultText) : ShaderIndexToName(index);
}

void Material::SetTagIndex(int32_t tagName, int32_t tagValue)
{
    // A material without a block gets one first: the tag must have a place to stay.
    if (EnsureBlock() == nullptr)
        return;
    MakeSharedDataUnique();
    sharedData->SetOverrideTag(tagName, tagValue);
}

void Material::SetOverrideTag(std::string_view tagName, std::string_view value)
{
    // An empty value becomes -1, which GetTagIndex reads as no override, so the shader's own tag
    // shows again.
    SetTagIndex(ShaderNameToIndex(tagName), value.empty() ? -1 : ShaderNameToIndex(value));
}

// ======== Keywords ========

void Material::SetKeywordBit(std::string_view name, bool enable)
{
    if (EnsureBlock() == nullptr)
        return;
    MakeSharedDataUnique();
    const int32_t index = ShaderNameTable::Lookup(name);
    if (index < 0 || sharedData->keywords.IsEnabled(uint32_t(index)) == enable)
        return;
    if (enable)
        sharedData->keywords.Enable(uint32_t(index));
    else
        sharedData->keywords.Disable(uint32_t(index));
    // The string must follow each change of the set: OnLoaded and OnShaderChanged parse the set
    // from it, so a keyword missing there would be lost at the next shader change.
    keywordString = sharedData->keywords.ToString();
    sharedData->SetFlag(MaterialBlockFlag::StateDirty);
}

void Material::EnableKeyword(std::string_view name) { SetKeywordBit(name, true); }
void Material::DisableKeyword(std::string_view name) { SetKeywordBit(name, false); }

bool Material::IsKeywordEnabled(std::string_view name) const
{
    if (sharedData == nullptr)
        return false;
    const int32_t index = ShaderNameTable::Lookup(name);
    return index >= 0 && sharedData->keywords.IsEnabled(uint32_t(index));
}

void Material::SetKeywordSet(const ShaderKeywordSet& keywords)
{
    if (EnsureBlock() == nullptr)
        return;
    MakeSharedDataUnique();
    if (sharedData->keywords == keywords)
        return;
    sharedData->keywords = keywords;
    keywordString = keywords.ToString();
    sharedData->SetFlag(MaterialBlockFlag::StateDirty);
}

void Material::SetKeywords(const std::vector<std::string>& names)
{
    ShaderKeywordSet keywords;
    // The list replaces the whole set: an enabled keyword that is not in it is turned off.
    keywords.FromString(JoinKeywordNames(names));
    SetKeywordSet(keywords);
}

std::vector<std::string> Material::GetKeywords() const
{
    return sharedData != nullptr ? sharedData->keywords.GetNames() : std::vector<std::string>();
}

// ======== Copies ========

void Material::CopyNonPropertyState(Material& source)
{
    EnsureDefaults();
    keywordString = source.keywordString;
    customRenderQueue = source.customRenderQueue;
    persistentFlags = source.persistentFlags;
    if (EnsureBlock() == nullptr)
        return;
    MakeSharedDataUnique();
    if (source.sharedData != nullptr) {
        sharedData->keywords = source.sharedData->keywords;
        sharedData->overrideTags = source.sharedData->overrideTags;
    }
}

void Material::CopyPropertiesFromMaterial(Material& source)
{
    if (&source == this)
        return;
    savedProperties = source.savedProperties;
    if (EnsureBlock() == nullptr)
        return;
    MakeSharedDataUnique();
    // The source may not have built its sheet yet; without this an empty one could be copied.
    source.EnsureDefaults();
    if (source.sharedData != nullptr)
        sharedData->sheet.CopyFrom(source.sharedData->sheet);
    sharedData->ClearPassCache();
    // Set before CopyNonPropertyState, because its EnsureDefaults would otherwise rebuild the
    // sheet that was just copied. It still does so when the block has no shader.
    sharedData->SetFlag(MaterialBlockFlag::DefaultsApplied);
    CopyNonPropertyState(source);
    MakeSharedDataUnique();
    // The block's hashes were not computed from the copied values and keywords, so the next
    // PrepareAndAcquireSharedData has to recompute them.
    sharedData->SetFlag(MaterialBlockFlag::StateDirty);
}

// ======== Stored form ========

void Material::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    // The shader now comes from the reference that was read; a pointer left from before would be
    // picked up when that id is 0.
    unstoredShader = nullptr;
    if (EnsureBlock() == nullptr)
        return;
    MakeSharedDataUnique();
    // Tags are stored as text and used as indices. OnLoaded does not touch them, so they survive
    // its rebuild of the sheet.
    sharedData->overrideTags.clear();
    for (const auto& [key, value] : storedTags.entries)
        sharedData->SetOverrideTag(ShaderNameToIndex(key.c_str()), ShaderNameToIndex(value.c_str()));
    storedTags.entries.clear();
}

void Material::PrepareWrite()
{
    // ApplyShaderDefaults adds missing defaults to the saved set; where it has not run, they are
    // added here so that the stored values still cover the shader's properties.
    if (sharedData == nullptr || !sharedData->HasFlag(MaterialBlockFlag::DefaultsApplied)) {
        const Shader* resolved = ResolveShader();
        if (resolved != nullptr && resolved->GetRuntime() != nullptr &&
            resolved->GetRuntime()->defaultProperties != nullptr)
            savedProperties.AddMissingFromSheet(*resolved->GetRuntime()->defaultProperties);
    }
    storedTags.entries.clear();
    if (sharedData != nullptr)
        for (const auto& [name, value] : sharedData->overrideTags)
            storedTags.InsertUnique(ShaderIndexToName(name).c_str(), ShaderIndexToName(value).c_str());
}
