/*
 * Holds sorted variant lists keyed by shader instance id and draws each listed variant once on
 * request. Add, Remove and Contains search the lists by halves, so they depend on
 * ShaderVariantLess and on TakeStored restoring that order after a read. Serialization goes
 * through the stored array, which FillStored builds from the map and TakeStored turns back into
 * it. WarmUp resolves each id to a shader, finds the pass with FindPassByType and leaves the
 * drawing to VariantWarmUp; changing the list lets it run again.
 */
#include "graphics/shaders/shader_variant_list.h"

#include <algorithm>

#include "graphics/shader.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_variant_warm_up.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/global_shader_properties.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/field_visitors/field_list_routines.h"

// Must agree with operator==: two variants of which neither is less have to be equal, since Add
// and Remove find a place with one and confirm it with the other.
bool ShaderVariantLess(const ShaderVariant& a, const ShaderVariant& b)
{
    if (a.passType != b.passType)
        return a.passType < b.passType;
    // The highest word decides first: with equal pass types, word 7 holding 1 sorts before word 7
    // holding 2, whatever word 0 holds.
    for (int32_t word = ShaderKeywordWordCount - 1; word >= 0; --word)
        if (a.keywords.words[word] != b.keywords.words[word])
            return a.keywords.words[word] < b.keywords.words[word];
    return false;
}

ShaderKeywordSet KeywordSetFromNames(const std::vector<std::string>& names)
{
    ShaderKeywordSet set;
    for (const std::string& name : names) {
        const size_t first = name.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        const size_t last = name.find_last_not_of(" \t");
        // For a name of one space, FOG and one space, first is 1 and last is 3, so the three
        // characters of FOG are looked up.
        const int32_t index = ShaderNameTable::Lookup(std::string_view(name).substr(first, last - first + 1));
        if (index >= 0)
            set.Enable(uint32_t(index));
    }
    return set;
}

ShaderPassRuntime* FindPassByType(const ShaderRuntime& runtime, int32_t passType, int32_t* outSubShaderIndex)
{
    if (outSubShaderIndex != nullptr)
        *outSubShaderIndex = -1;
    if (passType < 0 || passType >= ShaderVariantList::PassTypeLimit)
        return nullptr;
    const ShaderRuntimeServices& services = GetShaderRuntimeServices();
    // Without the service the limit is -1, and a negative limit skips no sub-shader.
    const int32_t maximumLOD = services.GetGlobalMaximumLOD != nullptr ? services.GetGlobalMaximumLOD() : -1;
    for (size_t index = 0; index < runtime.subShaders.size(); ++index) {
        const SubShaderRuntime& subShader = *runtime.subShaders[index];
        if (maximumLOD >= 0 && subShader.lod > maximumLOD)
            continue;
        // The first match in sub-shader order wins, so later passes of the same type are not
        // reached.
        for (ShaderPassRuntime* pass : subShader.passes)
            if (pass != nullptr && pass->passType == passType) {
                if (outSubShaderIndex != nullptr)
                    *outSubShaderIndex = int32_t(index);
                return pass;
            }
    }
    return nullptr;
}

void ShaderVariantList::RegisterClass() { RegisterNativeClass<ShaderVariantList, NamedObject>("ShaderVariantList"); }

void ShaderVariantList::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ShaderVariantList>::routines);
}

bool ShaderVariantList::Add(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || passType < 0 || passType >= PassTypeLimit)
        return false;
    // This creates the list for a shader seen for the first time. An empty list cannot hold a
    // duplicate, so the insert below always fills it.
    std::vector<ShaderVariant>& list = variants[shader->GetInstanceId()];
    const ShaderVariant variant{keywords, passType};
    // The search gives both the duplicate check and the insertion place: adding pass type 2 to 1
    // and 3 lands before 3, and no sort is needed.
    const auto position = std::lower_bound(list.begin(), list.end(), variant, ShaderVariantLess);
    if (position != list.end() && *position == variant)
        return false;
    list.insert(position, variant);
    warmedUp = 0;
    return true;
}

bool ShaderVariantList::Remove(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || passType < 0 || passType >= PassTypeLimit)
        return false;
    // find is used rather than the index operator, so a failed removal adds no empty list to the
    // map.
    const auto entry = variants.find(shader->GetInstanceId());
    if (entry == variants.end())
        return false;
    const ShaderVariant variant{keywords, passType};
    std::vector<ShaderVariant>& list = entry->second;
    const auto position = std::lower_bound(list.begin(), list.end(), variant, ShaderVariantLess);
    if (position == list.end() || !(*position == variant))
        return false;
    // The shader's key stays even when its last variant goes; FillStored then writes a pair
    // without variants.
    list.erase(position);
    warmedUp = 0;
    return true;
}

bool ShaderVariantList::Contains(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords) const
{
    if (shader == nullptr || passType < 0 || passType >= PassTypeLimit)
        return false;
    const auto entry = variants.find(shader->GetInstanceId());
    if (entry == variants.end())
        return false;
    return std::binary_search(entry->second.begin(), entry->second.end(), ShaderVariant{keywords, passType},
                              ShaderVariantLess);
}

void ShaderVariantList::Clear()
{
    variants.clear();
    warmedUp = 0;
}

int32_t ShaderVariantList::GetVariantCount() const
{
    size_t count = 0;
    for (const auto& entry : variants)
        count += entry.second.size();
    return int32_t(count);
}

// Rebuilds the array from the map each time Fields runs, so the map is the real data and stored
// only a transfer buffer.
void ShaderVariantList::FillStored()
{
    stored.clear();
    for (const auto& [shaderId, list] : variants) {
        StoredShaderVariantEntry entry;
        entry.first = ObjectRef{shaderId};
        for (const ShaderVariant& variant : list)
            entry.second.variants.push_back(StoredShaderVariant{variant.keywords.ToString(), variant.passType});
        stored.push_back(std::move(entry));
    }
}

// The array must be filled before this call, because the map is replaced by whatever it holds: an
// empty array leaves an empty map.
void ShaderVariantList::TakeStored()
{
    variants.clear();
    for (const StoredShaderVariantEntry& entry : stored) {
        const auto [position, inserted] = variants.emplace(entry.first.instanceId, std::vector<ShaderVariant>());
        // The id already has a list from an earlier pair, which is kept as it is.
        if (!inserted)
            continue;
        std::vector<ShaderVariant>& list = position->second;
        for (const StoredShaderVariant& variant : entry.second.variants) {
            ShaderVariant read;
            read.keywords.FromString(variant.keywords);
            read.passType = variant.passType;
            list.push_back(read);
        }
        // Lookups search the list: stored data out of order, or with a variant twice, is put
        // back into the order the list keeps.
        std::sort(list.begin(), list.end(), ShaderVariantLess);
        // unique drops only equal neighbours, hence the sort first: pass types 4, 1, 4 with the
        // same keywords become 1, 4, 4 and then 1, 4.
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    stored.clear();
}

void ShaderVariantList::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    TakeStored();
    // The variants just read may differ from those drawn earlier, so the mark does not carry over.
    warmedUp = 0;
}

void ShaderVariantList::WarmUp()
{
    if (warmedUp != 0)
        return;
    // Marked before the early returns, so a call made without a device is not repeated until the
    // list changes or is read again.
    warmedUp = 1;
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    const GlobalShaderProperties* current = GlobalShaderProperties::Get();
    if (variants.empty() || device == nullptr || current == nullptr)
        return;
    // This object may open a frame that its destructor presents, so it has to outlive all the
    // draws below.
    VariantWarmUp warmUp(*device);
    if (!warmUp.CanDraw())
        return;
    GlobalShaderProperties globals;
    // A load below may change the map: its entries are taken first.
    const std::map<int32_t, std::vector<ShaderVariant>> entries = variants;
    for (const auto& [shaderId, list] : entries) {
        NativeObject* object = ObjectRef::Dereference(shaderId);
        // The id can resolve to an object of another class, so the type is checked before the
        // cast.
        const Shader* shader =
            object != nullptr && object->IsDerivedFrom(Shader::typeRecord) ? static_cast<Shader*>(object) : nullptr;
        ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
        if (runtime == nullptr)
            continue;
        for (const ShaderVariant& variant : list) {
            ShaderPassRuntime* pass = FindPassByType(*runtime, variant.passType, nullptr);
            if (pass == nullptr || pass->unsupported != 0)
                continue;
            // Copied anew for each variant because Draw takes globals by mutable reference;
            // nothing left by one draw reaches the next.
            globals.CopyFrom(*current);
            // The variant's keywords replace the current global ones; they are not added to them.
            globals.keywords = variant.keywords;
            warmUp.Draw(*pass, runtime->defaultProperties, globals, shader);
        }
    }
}
