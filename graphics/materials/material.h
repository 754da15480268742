#pragma once
// Material (persistent id 21, base NamedObject): a shader reference, keywords, override tags, a
// custom render queue and the saved property values, with a copy-on-write shared block
// (MaterialSharedData) holding the sheet the programs read. Every change first makes the block
// private (MakeSharedDataUnique), so a block render code acquired is never written. The sheet is
// built from the shader's defaults and the saved properties whenever the block has lost its
// defaults (the ensure-defaults step that every getter, setter, acquire and bind starts with).
//
// A shader reference that does not resolve is no error: the default shader stands in for
// queues, passes and defaults, and the two hashes stay 0 until a real shader resolves.
//
// Main thread; render code on other threads only reads blocks it acquired.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/materials/material_shared_data.h"
#include "graphics/materials/material_stored_form.h"
#include "graphics/materials/saved_properties.h"
#include "graphics/shaders/string_pair_map.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"

class GlobalShaderProperties;
class MarkingContext;
class Texture;

// Report lines of the pass queries and of instancing.
namespace MaterialReportLine {
constexpr int32_t NoShaderForPassName = 667;
constexpr int32_t PassIndexOutOfRange = 674;
constexpr int32_t NoShaderForFindPass = 685;
constexpr int32_t InstancedForObject = 713;
}  // namespace MaterialReportLine

class Material : public NamedObject {
public:
    static constexpr int32_t PersistentId = 21;
    static constexpr int32_t StoredVersion = 6;
    static constexpr int32_t DefaultPersistentFlags = 5;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Material(MemoryLabel label, CreateMode mode);
    ~Material() override;

    // What an instance's name adds to its material's, and the tag whose override a shader
    // change drops (the tag by which replacement rendering chooses sub-shaders).
    static constexpr const char* InstanceNameSuffix = " (Instance)";
    static constexpr const char* ReplacementTagName = "RenderType";
    // The name of the default material when there is no default shader to name it after.
    static constexpr const char* DefaultMaterialName = "Default";

    // ---- Creation -------------------------------------------------------------------------
    // A material made at run time: reset (no saved values, the shader's defaults) and loaded.
    static Material* CreateNew(MemoryLabel label = Label50);
    // Both carry the hide flags given (the engine's own materials pass EngineMadeHideFlags).
    static Material* CreateWithShader(Shader* shader, uint32_t hideFlags = 0);
    // The source's shader, its saved values added where this lacks them, and its keywords,
    // queue, flags and tags.
    static Material* CreateCopy(const Material& source, uint32_t hideFlags = 0);
    // The owner's own copy of the material: the material itself when it already is the
    // owner's instance, else a new one named after it with a copy of its block and values (a
    // null material stands for the default material). Not quiet and outside a running engine,
    // it is reported against the owner. Null only when no material can be made.
    static Material* GetInstanceForOwner(Material* material, const NativeObject* owner, bool quiet);
    // The object of the id when it is a material (of a registered material class), else null.
    static Material* FromInstanceId(int32_t instanceId);
    // The material of the default shader, made on first use (hidden as the engine's own); null
    // without a default shader.
    static Material* GetDefaultMaterial();
    // The material made when the graphics and the managers are ready (global list 12); null
    // before that and after the class's clean-up.
    static Material* GetPlaceholderMaterial();
    // The collection of unreferenced objects follows the shader and every saved texture, in id
    // order (the class's visitor from its initialisation on).
    void MarkReferences(MarkingContext& context) const;

    // ---- Life cycle -----------------------------------------------------------------------
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void ResetWithShader(Shader* shader);

    // ---- Shared data ----------------------------------------------------------------------
    void MakeSharedDataUnique();
    // The prepared block with one reference added for the caller (who releases it); null
    // only when no block can be made.
    MaterialSharedData* AcquireSharedData()
    {
        // A block with its defaults in place, a shader and clean state: one atomic increment.
        MaterialSharedData* block = sharedData;
        if (block != nullptr && block->flags == MaterialBlockFlag::DefaultsApplied && block->shader != nullptr) {
            block->AddRef();
            return block;
        }
        return PrepareAndAcquireSharedData();
    }
    // The block with a reference added when it is prepared and clean; else null, and nothing
    // is rebuilt.
    MaterialSharedData* TryAcquireSharedData();
    void ReleaseSharedData();
    void UnloadSharedData();
    void ApplyShaderDefaults();
    void RebuildDerivedState();
    // The block as it stands, for reading (null before the first reset, load or read).
    const MaterialSharedData* PeekSharedData() const { return sharedData; }
    // Forgets the sheet contents (so that sheets stop referring to textures at teardown).
    void ReleaseSheetContents();
    // Every material's block that was built from the departing shader (null: from none) falls
    // back to the default shader; every pass cache is emptied.
    static void DetachShaderFromAll(const Shader* departing);

    // ---- Shader, queue, passes, tags ------------------------------------------------------
    // The resolved shader, else the default shader (null when there is neither).
    Shader* GetShader() const;
    ObjectRef GetShaderReference() const { return shader; }
    void SetShader(Shader* shader);
    int32_t GetRenderQueue() const;
    int32_t GetCustomRenderQueue() const { return customRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { customRenderQueue = queue; }
    int32_t GetPassCount() const;
    std::string GetPassName(int32_t passIndex) const;
    int32_t FindPass(std::string_view name) const;
    int32_t GetTagIndex(int32_t tagName, bool activeOnly);
    std::string GetTag(std::string_view tagName, bool activeOnly, std::string_view defaultText);
    void SetTagIndex(int32_t tagName, int32_t tagValue);
    void SetOverrideTag(std::string_view tagName, std::string_view value);

    // ---- Keywords -------------------------------------------------------------------------
    void EnableKeyword(std::string_view name);
    void DisableKeyword(std::string_view name);
    bool IsKeywordEnabled(std::string_view name) const;
    void SetKeywordSet(const ShaderKeywordSet& keywords);
    void SetKeywords(const std::vector<std::string>& names);
    std::vector<std::string> GetKeywords() const;
    const std::string& GetKeywordString() const { return keywordString; }

    // ---- Copies and flags -----------------------------------------------------------------
    void CopyNonPropertyState(Material& source);
    void CopyPropertiesFromMaterial(Material& source);
    int32_t GetPersistentFlags() const { return persistentFlags; }
    void SetPersistentFlags(int32_t value) { persistentFlags = value; }
    int32_t GetOwnerId() const { return ownerId; }

    // ---- Properties -----------------------------------------------------------------------
    void SetFloat(ShaderPropertyId id, float value);
    void SetVector(ShaderPropertyId id, const float (&value)[4]);
    void SetColor(ShaderPropertyId id, const ColorRGBAf& value);
    void SetVectorComponent(ShaderPropertyId id, int32_t component, float value);
    void SetMatrix(ShaderPropertyId id, const float (&value)[16]);
    void SetFloatArray(ShaderPropertyId id, const float* values, uint32_t count);
    void SetVectorArray(ShaderPropertyId id, const float* values, uint32_t count);
    void SetMatrixArray(ShaderPropertyId id, const float* values, uint32_t count);
    void SetBuffer(ShaderPropertyId id, uint32_t buffer);
    void SetTexture(ShaderPropertyId id, Texture* texture);
    void SetTextureScaleAndOffset(ShaderPropertyId id, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(ShaderPropertyId id, int32_t component, float value);

    float GetFloat(ShaderPropertyId id);
    void GetVector(ShaderPropertyId id, float (&out)[4]);
    // The 64 bytes of the matrix, or the identity that device state starts from.
    const float* GetMatrix(ShaderPropertyId id);
    bool HasProperty(ShaderPropertyId id);
    Texture* GetTexture(ShaderPropertyId id);
    void GetTextureScaleAndOffset(ShaderPropertyId id, Vector2f& scale, Vector2f& offset);

    const SavedProperties& GetSavedProperties() const { return savedProperties; }
    SavedProperties& EditSavedProperties() { return savedProperties; }
    // CRC-32 of the shader id, the keywords and the saved values in id order; names, queues,
    // flags and tags are left out.
    uint32_t ComputeStateDigest() const;

    // ---- Pass binding ---------------------------------------------------------------------
    // Binds the pass of the sub-shader (-1: the active one) of GetShader's runtime with the
    // material's values, through the block's pass cache when useCache is set. Answers whether
    // a vertex program was bound; out receives the binding.
    bool BindPassParameters(int32_t passIndex, GlobalShaderProperties& globals, int32_t subShaderIndex,
                            bool useCache, MaterialPassBinding* out = nullptr);
    bool BindProgramParameters(ShaderPassRuntime& pass, GlobalShaderProperties& globals, Shader* shader,
                               int32_t passIndex, bool useCache, MaterialPassBinding* out = nullptr);

    // ---- Stored form ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor);
    void BeforeRead() { storedTags.entries.clear(); }
    void AfterFieldsRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        PrepareWrite();
    }

private:
    MaterialSharedData* PrepareAndAcquireSharedData();
    void EnsureDefaults();
    MaterialSharedData* EnsureBlock();
    void OnShaderChanged();
    void MarkDirtyIfStateProperty(ShaderPropertyId id);
    // Setter steps 2 to 5: defaults, a private block, an empty pass cache; the sheet to write.
    PropertySheet* BeginSheetChange();
    void SetKeywordBit(std::string_view name, bool enable);
    Shader* ResolveShader() const;
    void PrepareWrite();

    ObjectRef shader;
    // A shader drawing code made outside the object store has no instance id to refer to: the
    // material keeps its pointer instead (never stored; a stored reference replaces it).
    Shader* unstoredShader = nullptr;
    int32_t customRenderQueue = -1;
    int32_t ownerId = 0;
    SavedProperties savedProperties;
    std::string keywordString;
    int32_t persistentFlags = DefaultPersistentFlags;
    MaterialSharedData* sharedData = nullptr;

    // The stored forms a read fills and a write takes from the state.
    StringPairMap storedTags;
    MaterialSavedPropertiesForm storedProperties{savedProperties};
};

template <class Visitor>
void Material::Fields(Visitor& visitor)
{
    visitor.Version(StoredVersion);
    NamedObject::Fields(visitor);
    visitor.Ref("shader", "PPtr<Shader>", shader);
    visitor.String("shaderKeywords", keywordString);
    visitor.Int32("persistentFlags", persistentFlags);
    visitor.Int32("customRenderQueue", customRenderQueue);
    visitor.Record("overrideTags", storedTags);
    storedProperties.TakeFromSaved();
    visitor.Record("savedProperties", storedProperties);
}
