#pragma once
// GeneratedMaterial (persistent id 185, base Material): a material whose output textures are
// computed by the generator library from the package of its GeneratorArchive and the values
// of its inputs. It keeps all of Material and adds its generator state, its output textures
// and a few stored settings; regeneration goes through the MaterialJobManager.
//
// Stored form, after Material's fields: first size, second size (i32), the flag setting (one
// byte, aligned), the output textures (references), the flags word, the generation mode, the
// archive reference, the inputs (GeneratorInput records), the generator name (aligned), the
// update interval and the 16-byte content hash. Every read clears flag 0x20000 and moves flag
// 0x1 of older data into the generation mode (a by-name read without a mode field takes mode 1
// from it); a write leaves the material without 0x20000; an empty generator name becomes the
// object's name on every read, write and remap. Older data by name: version 2 or less stored
// one size for both, and a missing flag setting reads as 1.
//
// Input setters and ThrowIfReleased raise the script exception of the released material
// (flag 0x40000), naming the material and the operation.
//
// Threads: main thread; the job manager works on copies of the generator state.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/containers/dynamic_array.h"
#include "core/transfer/value_transfers.h"
#include "graphics/generated/generator_state.h"
#include "graphics/generated/input_condition.h"
#include "graphics/generated/material_job_host.h"
#include "graphics/materials/material.h"
#include "objects/object_ref.h"

// The cache record of a material whose generated content is kept: the size setting scripts
// give and the cache level derived from it.
struct GeneratedMaterialCache {
    int32_t sizeSetting = 0;
    int32_t level = 1;
    // Setting 0 gives level 1, 1 gives 2, 2 and 3 give 3, any other setting 0.
    void SetSize(int32_t size);
};

class GeneratedMaterial : public Material, public MaterialJobMaterial {
public:
    static constexpr int32_t PersistentId = 185;
    static constexpr int32_t ClassVersion = 3;
    static constexpr int32_t LastSingleSizeVersion = 2;
    static constexpr int32_t DefaultSize = 9;
    static constexpr int32_t DefaultUpdateInterval = 42;
    static constexpr const char* SingleSizeFieldName = "size";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    GeneratedMaterial(MemoryLabel label, CreateMode mode);
    ~GeneratedMaterial() override;

    // The live generated material of the id, or null.
    static GeneratedMaterial* FromInstanceId(int32_t instanceId);
    // The run-time copy for a renderer of its own (an instance id, reset and loaded first).
    GeneratedMaterial* Clone() const;

    void OnLoaded(LoadMode mode) override;

    // ---- Inputs ----
    GeneratorInput* FindInput(const char* name);
    bool HasInput(const char* name) { return FindInput(name) != nullptr; }
    float GetFloat(const char* name);
    bool GetBoolean(const char* name);
    InputValue GetVector(const char* name);
    int32_t GetEnumIndex(const char* name);
    bool IsInputHinted(const char* name);
    // The input's visibility condition over the other inputs.
    bool IsInputVisible(const char* name) { return InputCondition::InputsVisible(state.inputs, GetName(), name); }
    void SetInputHinted(const char* name, bool on);
    void ClearInputHints();
    // False, with a warning naming the material, while content plays in generation mode 3.
    bool CanEdit();
    void SetFloat(const char* name, float value);
    void SetBoolean(const char* name, bool value);
    void SetVector(const char* name, float x, float y, float z, float w);
    void SetEnumIndex(const char* name, int32_t position);
    // Binds a texture (instance id, 0 for none) to an image input found by name only.
    void SetTexture(const char* name, int32_t textureId);
    // Normalises and stores the value; what changed is sent and regenerated at the next run.
    void ApplyInputValue(GeneratorInput* input, const InputValue& value);
    // Detaches the material from its linked package: the next run links it again.
    void DropLink();
    // Lets the generator data go for good: the link and the archive content are released and
    // the material is marked released (flag 0x40000), so every input setter refuses from then
    // on; the output textures keep what they show. A second call does nothing.
    void FreezeAndReleaseSourceData();
    // The inputs' values as a text (GeneratedMaterialText), and back: lines of unknown or
    // system inputs, a wrong type, an image or a wrong number of values are skipped; false when
    // the text is no such description. A successful import queues a regeneration.
    std::string DescribeInputsAsText();
    bool ApplyInputsFromText(const char* text);

    // ---- MaterialJobMaterial ----
    int32_t InstanceId() const override { return GetInstanceId(); }
    const char* MaterialName() const override { return GetName(); }
    GeneratorState& State() override { return state; }
    std::atomic<int32_t>& PendingJobs() override { return pendingJobs; }
    void ThrowIfReleased(const char* operation) override;
    // The output texture is alive and shows content of its own.
    bool HasLiveOutput(uint32_t textureId) override;
    void RefreshTextureSlots() override { RefreshOutputRecords(); }
    void RefreshGeneratorState() override;
    void UpdateForTime(float time) override { UpdateTime(time); }

    // ---- Operations (generated_material_operations.cpp) ----
    // The time input's name; UpdateTime feeds it.
    static constexpr const char* TimeInputName = GeneratorInputConstants::TimeInputName;
    // Appended to the names of output textures made for one material.
    static constexpr const char* RecreatedSuffix = "_runtime";
    // The update interval counts milliseconds.
    static constexpr float UpdateIntervalUnits = 1000.0f;
    // Archive content, image slots and output records from the references; a material without
    // outputs, with an output that does not resolve, or without archive outside generation
    // mode 3 is disabled (the records before the bad output stay filled).
    void Bind();
    // Outputs naming another by key as alpha source take its archive id.
    void ResolveAlphaSources();
    // Each output texture takes the state's record of it; the record's enabled byte follows
    // the texture's content.
    void RefreshOutputRecords();
    // New output textures owned by this material replace the shared ones, and a regeneration
    // is requested.
    void RecreateOutputTextures(bool rename);
    void Rebuild();
    void RebuildAndWait();
    void UpdateTime(float time);
    float LastUpdateTime() const { return lastUpdateTime; }
    // Every generated material regenerated (the texture reload's slot): with resetTextures
    // their generated or stored contents are dropped first; a material with an output that
    // shows neither is not regenerated.
    static void RegenerateAll(bool resetTextures, bool regenerate);
    static void SetThreadMode(int32_t mode);
    static int32_t GetThreadMode();
    static void StopProcessing(bool wait);
    // Whether every output is in the content cache (modes 4 and 5).
    bool IsFullyCached() const { return state.IsFullyCached(); }

    // ---- Cache record ----
    // The level of a material without a cache record.
    static constexpr int32_t UncachedLevel = 4;
    // Gives the material a cache record of the size setting (or sets the size of the one it has).
    void AddCacheRecord(int32_t size) { cache.emplace().SetSize(size); }
    const std::optional<GeneratedMaterialCache>& CacheRecord() const { return cache; }
    int32_t CacheLevel() const { return cache ? cache->level : UncachedLevel; }
    // The value given once stored in the record; 0, with nothing stored, without a record.
    int32_t SetCacheSize(int32_t size);

    // ---- Settings ----
    ObjectRef Archive() const { return archive; }
    void SetArchive(ObjectRef reference) { archive = reference; }
    const DynamicArray<ObjectRef>& Outputs() const { return outputs; }
    DynamicArray<ObjectRef>& EditOutputs() { return outputs; }
    // The two size words are stored with the material and read back as they were; scripts
    // read them as the material's two state words.
    int32_t FirstSize() const { return firstSize; }
    int32_t SecondSize() const { return secondSize; }
    void SetSizes(int32_t first, int32_t second)
    {
        firstSize = first;
        secondSize = second;
    }
    uint8_t FlagSetting() const { return flagSetting; }
    void SetFlagSetting(uint8_t setting) { flagSetting = setting; }
    int32_t UpdateInterval() const { return updateInterval; }
    void SetUpdateInterval(int32_t interval) { updateInterval = interval; }
    int32_t LoadEpoch() const { return loadEpoch; }

    // ---- Stored form ----
    template <class Visitor>
    void Fields(Visitor& visitor);
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor);
    void BeforeRead();
    void AfterFieldsRead();
    template <class Query>
    void BeforeWrite(Query& visitor)
    {
        Material::BeforeWrite(visitor);
        PrepareWrite();
    }
    void AfterEveryRemap() { NameGeneratorAfterObject(); }

private:
    void PrepareWrite();
    void NameGeneratorAfterObject();
    // Takes the archive's content and sets the image slots up from the inputs; a material
    // without archive outside generation mode 3 is disabled.
    void PrepareGeneratorState();
    void ForwardInputChange(GeneratorInput* input, const InputValue& value);
    // Raises the pending-job count and queues, unless the material is disabled (its count
    // would never fall) or released (raises first).
    void QueueRegeneration(const char* operation, bool immediate);
    void RebuildWith(bool duplicateOutputs);

    std::atomic<int32_t> pendingJobs{0};
    ObjectRef archive;
    int32_t firstSize = DefaultSize;
    int32_t secondSize = DefaultSize;
    uint8_t flagSetting = 1;
    DynamicArray<ObjectRef> outputs{Label77};
    GeneratorState state;
    int32_t updateInterval = DefaultUpdateInterval;
    int32_t loadEpoch = 0;
    // The generation mode goes through this copy: data of older forms leave it to the flags.
    int32_t storedMode = 1;
    float lastUpdateTime = 0.0f;
    std::optional<GeneratedMaterialCache> cache;
};

template <class Visitor>
void GeneratedMaterial::Fields(Visitor& visitor)
{
    Material::Fields(visitor);
    visitor.Version(ClassVersion);
    visitor.Int32("firstSize", firstSize);
    visitor.Int32("secondSize", secondSize);
    visitor.Bool("flagSetting", flagSetting);
    visitor.Align();
    visitor.RefArray("outputs", outputs, "the output textures of a generated material");
    visitor.UInt32("generatorFlags", state.flags);
    visitor.Int32("generationMode", storedMode);
    visitor.Ref("archive", "PPtr<GeneratorArchive>", archive);
    visitor.RecordArray("inputs", state.inputs, "the inputs of a generated material");
    visitor.String("generatorName", state.generatorName);
    visitor.Align();
    visitor.Int32("updateInterval", updateInterval);
    visitor.Value("contentHash", state.contentHash, FieldList::ValueForm<Hash128Value>{});
}

template <class Upgrade>
void GeneratedMaterial::UpgradeByName(Upgrade& visitor)
{
    if (visitor.StoredVersionAtMost(LastSingleSizeVersion)) {
        int32_t size = 0;
        if (visitor.Int32(SingleSizeFieldName, size)) {
            firstSize = size;
            secondSize = size;
        }
    }
    uint8_t setting = 0;
    if (!visitor.Bool("flagSetting", setting))
        flagSetting = 1;
    int32_t mode = 0;
    if (!visitor.Int32("generationMode", mode) && (state.flags & GeneratorStateFlags::StoredModeBit) != 0)
        storedMode = 1;
}
