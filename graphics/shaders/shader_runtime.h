#pragma once
// ShaderRuntime: what a prepared shader keeps of its description: the sub-shaders the device
// supports, in order of preference (its own, then clones of its fallback's), the active sub-shader
// chosen by level of detail, one sub-shader per rendering slot, the active sub-shader's render
// queue and tag flags, the default property values, and the named dependencies.
//
// SubShaderRuntime: one sub-shader's passes (shared by reference count with clones and
// use-passes), its tags and level of detail, and what its passes' types say (slot mask, typed
// pass, render queue).
//
// Built, chosen and thinned on the thread that prepares shaders.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/core_string.h"
#include "graphics/shaders/shader_tag_map.h"

class PropertySheet;
class Shader;
class ShaderPassRuntime;
struct ShaderDescription;
struct ShaderDependency;
struct ShaderPropertyDeclaration;
struct SubShaderDescription;

constexpr int32_t RenderingSlotCount = 6;
constexpr int32_t DefaultRenderQueue = 2000;

// The render queue a tag text names: a queue name (ignoring ASCII case), optionally followed by a
// signed offset. False when no name parses.
bool QueueFromText(const char* text, int32_t* outQueue);
constexpr int32_t QueueNameCount = 5;
extern const char* const QueueNames[QueueNameCount];
extern const int32_t QueueBases[QueueNameCount];

// Report lines of the sub-shader choice.
namespace ShaderRuntimeReportLine {
constexpr int32_t ActiveQueueUnreadable = 221;
constexpr int32_t SubShaderQueueUnreadable = 276;
}  // namespace ShaderRuntimeReportLine

// The default values of the declared properties: floats and ranges as floats, colours and vectors
// as vectors (colours converted as the sheet converts them), textures with their default.
PropertySheet* BuildDefaultPropertySheet(const std::vector<ShaderPropertyDeclaration>& declarations);

class SubShaderRuntime {
public:
    SubShaderRuntime() = default;
    ~SubShaderRuntime();
    SubShaderRuntime(const SubShaderRuntime&) = delete;
    SubShaderRuntime& operator=(const SubShaderRuntime&) = delete;

    // Null when a use-pass finds nothing to use.
    static std::unique_ptr<SubShaderRuntime> Create(const SubShaderDescription& description, const Shader* shader);
    // A record sharing the passes (each gains a reference), with the tags, lod and typed pass.
    std::unique_ptr<SubShaderRuntime> Clone() const;
    // Drops the passes the device cannot draw; false when the sub-shader is unusable.
    bool IsSupported(const char* shaderName);
    void ComputeSlotMask(const Shader* context);
    void AppendPass(ShaderPassRuntime* pass);
    // Appends, each with a new reference, every pass of the name.
    void FindPassesByName(const CoreString& name, std::vector<ShaderPassRuntime*>& out) const;

    std::vector<ShaderPassRuntime*> passes;
    int32_t passCount = 0;
    ShaderTagMap tags;
    int32_t lod = 0;
    uint32_t slotMask = 0;
    uint8_t hasType5Pass = 0;
    uint8_t hasFlaggedType4Pass = 0;
    uint8_t type5PassFlag = 0;
    uint8_t hasPrimarySlotPass = 0;
    uint8_t typedPassEnabled = 1;
    int32_t typedPassIndex = -1;
    int32_t renderQueue = -1;

private:
    void RemovePassAt(size_t index);
    void ComputeTypedPassIndex();
};

// What the runtime needs of the shader layer above: finding another shader's runtime by name
// (fallbacks and use-passes), and the global maximum level of detail.
struct ShaderRuntimeServices {
    // found: the name names a shader; the answer: its runtime (null when it has none). context:
    // the shader being prepared, whose dependency list the name is looked up in.
    const class ShaderRuntime* (*FindRuntime)(const Shader* context, const char* name, bool* found) = nullptr;
    int32_t (*GetGlobalMaximumLOD)() = nullptr;
};
ShaderRuntimeServices& GetShaderRuntimeServices();

class ShaderRuntime {
public:
    ShaderRuntime();
    ~ShaderRuntime();
    ShaderRuntime(const ShaderRuntime&) = delete;
    ShaderRuntime& operator=(const ShaderRuntime&) = delete;

    // Null when no sub-shader is supported (logged unless the description asks for silence).
    static std::unique_ptr<ShaderRuntime> Create(const ShaderDescription& description, const Shader* shader);
    void ChooseSubShaders(const Shader* context);
    void SetMaximumLOD(const Shader* context, int32_t value);
    // Moves the sub-shaders that are no longer supported to the unsupported list (and chooses
    // again, so the active and slot indices always name the current list).
    void RemoveUnsupportedSubShaders(const Shader* context);
    void DropUnsupportedSubShaders();
    int32_t GetTag(int32_t tagName, bool activeOnly) const;
    int32_t GetSubShaderRenderQueue(int32_t index) const;
    const char* GetDependencyShaderName(const char* dependency) const;
    int32_t FindSubShaderWithTag(int32_t tagName, int32_t tagValue) const;
    SubShaderRuntime* GetActiveSubShader() const
    {
        return subShaders.empty() ? nullptr : subShaders[size_t(activeSubShader)].get();
    }

    std::vector<std::unique_ptr<SubShaderRuntime>> subShaders;
    std::vector<std::unique_ptr<SubShaderRuntime>> unsupportedSubShaders;
    int32_t slotSubShader[RenderingSlotCount] = {-1, -1, -1, -1, -1, -1};
    int32_t activeSubShader = 0;
    int32_t renderQueue = DefaultRenderQueue;
    int32_t maximumLOD = -1;
    uint8_t exclusionTagSet = 0;
    int32_t modeTagValue = 0;
    uint8_t hasPrimarySlotPass = 0;
    std::vector<int32_t> usedPropertyIds;
    PropertySheet* defaultProperties = nullptr;
    CoreString name;
    CoreString secondName;
    CoreString fallbackName;
    std::vector<std::pair<CoreString, CoreString>> dependencies;
};
