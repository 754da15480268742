#pragma once
// Material (persistent id 21, base NamedObject) and its shared data, as far as drawing needs them
// before the material layer exists. The shared data holds what a draw reads: the shader, the
// property sheet, the 256-bit keyword set and the parameter state that binding fills. It is
// reference counted atomically, since the rendering code holds it while the material may change:
// the last release destroys it and frees it under label 21. The class is registered by whoever
// uses it (tests register it until the material layer does). Main thread, apart from the counts.

#include <atomic>
#include <cstdint>

#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shader.h"
#include "objects/named_object.h"

class MaterialSharedData {
public:
    // A new shared data under label 21 holding one reference; null when memory runs out.
    static MaterialSharedData* Create(Shader* shader);
    // The same holding a copy of the source's shader, sheet and keywords.
    static MaterialSharedData* CreateCopy(const MaterialSharedData& source);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

    Shader* shader = nullptr;  // not owned
    PropertySheet sheet;
    ShaderKeywordSet keywords;
    ShaderParameterState parameterState;

private:
    MaterialSharedData() = default;
    ~MaterialSharedData() = default;
    std::atomic<int32_t> refCount{1};
};

class Material : public NamedObject {
public:
    static constexpr int32_t PersistentId = 21;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Material(MemoryLabel label, CreateMode mode);
    ~Material() override;

    // The object of the id when it is a material (of a registered material class), else null.
    static Material* FromInstanceId(int32_t instanceId);

    Shader* GetShader() const { return shared != nullptr ? shared->shader : nullptr; }
    // Gives the material a fresh shared data for the shader (the old one is released).
    void SetShader(Shader* shader);
    // The property's position in the material's sheet (any kind), or -1.
    int32_t GetPropertyIndex(ShaderPropertyId id) const;
    // The shared data with one reference added for the caller; null without one.
    MaterialSharedData* AcquireSharedData();
    // The shared data for writing: a copy when others hold it too.
    MaterialSharedData* EditSharedData();
    // Makes the shared data unique and empties its saved properties.
    void ClearSavedProperties();
    // The queue the material's draws go to; -1 when the shader's queue applies.
    int32_t GetCustomRenderQueue() const { return customRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { customRenderQueue = queue; }

    // The object this material is an instance for (its instance id; 0 for none). Not stored.
    int32_t GetOwnerId() const { return ownerId; }
    // The owner's own copy of the material: the material itself when it already is the
    // owner's instance, else a new material named after it with its shader, values and queue
    // (for no material, a copy of the default one: no shader, no values). Made outside a
    // running engine, and not quiet, it is reported against the owner. Null only when no
    // material can be made.
    static Material* CreateInstanceFor(Material* material, const NativeObject* owner, bool quiet);
    // What an instance's name adds to its material's.
    static constexpr const char* InstanceNameSuffix = " (Instance)";
    static constexpr const char* DefaultMaterialName = "Default";

private:
    MaterialSharedData* shared = nullptr;
    int32_t customRenderQueue = -1;
    int32_t ownerId = 0;
};
