#pragma once
// ShaderPassRuntime: the prepared form of one pass of a shader: its render state (values or
// property names), one program set per stage slot, the keyword sets whose variants failed on the
// device, its tags and pass type, and the ids of the properties its programs read. Normal passes
// bind programs and state; a grab pass copies the screen; a use-pass placeholder binds nothing.
//
// Binding (ShaderParameters::BindPass) chooses each stage's variant for the global keywords,
// retrying with the next best variant when one fails on the device, at most ten times; a pass that
// still fails draws with the default shader's first pass and its shader is queued for
// re-evaluation (or reset, when nothing failed on the device but the pass cannot draw).
//
// Threads: passes are made, shared and released by shader preparation on one thread (the
// reference count is plain). Binding runs on the rendering thread or render jobs; the failed
// list has its own lock, taken before a program set's arrays lock.

#include <cstdint>
#include <vector>

#include "core/base/read_write_spin_lock.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/shaders/shader_tag_map.h"

class GlobalShaderProperties;
class GrabTextureCache;
class GraphicsDevice;
class PropertySheet;
class Shader;
class ShaderProgram;
class ShaderProgramSet;
struct ShaderPassDescription;

constexpr int32_t ShaderStageSlotCount = 6;
// The stage slots binding needs to draw a normal pass.
constexpr int32_t VertexStageSlot = 1;
constexpr int32_t FragmentStageSlot = 2;

// The thirteen pass types, by the text of a pass's pass-type tag (compared ignoring ASCII case),
// and the rendering slot each belongs to (NoRenderingSlot: none).
constexpr int32_t PassTypeCount = 13;
extern const char* const PassTypeNames[PassTypeCount];
constexpr int32_t NoRenderingSlot = 6;
extern const int32_t PassTypeRenderingSlot[PassTypeCount];
// The type whose passes the shader keeps as its typed pass.
constexpr int32_t TypedPassType = 8;
// The pass types whose failure removes their whole sub-shader (tag value indices 3 to 5 in the
// tag-word table).
constexpr int32_t FirstUndroppablePassTypeValue = 3;
constexpr int32_t LastUndroppablePassTypeValue = 5;

// The pass flags parsed from the tags: tag 8 naming DeferredWord, tag 12 naming TransientWord.
constexpr uint32_t PassFlagDeferredWord = 1;
constexpr uint32_t PassFlagTransientWord = 2;
constexpr const char* PassTagDeferredWord = "LIGHTING";
constexpr const char* PassTagTransientWord = "ONCE";

// The seed of the parameter hash.
constexpr uint32_t ParameterHashSeed = 0x9747B28Cu;

// The most attempts of one program selection.
constexpr int32_t ProgramSelectionAttempts = 10;

// Report lines of binding.
namespace ShaderPassReportLine {
constexpr int32_t UnknownPassType = 165;
constexpr int32_t RemovalDuringParallelRendering = 493;
}  // namespace ShaderPassReportLine

// The six programs a bind chooses, per stage slot (null for a slot without one).
struct ShaderPassPrograms {
    ShaderProgram* programs[ShaderStageSlotCount] = {};
};

class ShaderPassRuntime;

// What binding needs of the shader layer above: the default shader's first pass (drawn when a
// pass cannot draw) and the queues of the shaders to re-evaluate or reset. Filled by the shader
// layer; empty slots fall back to drawing nothing and queuing nothing.
struct ShaderPassServices {
    ShaderPassRuntime* (*GetDefaultPass)() = nullptr;
    void (*QueueReevaluation)(const Shader* shader) = nullptr;
    void (*QueueReset)(const Shader* shader) = nullptr;
};
ShaderPassServices& GetShaderPassServices();

class ShaderPassRuntime {
public:
    static constexpr int32_t KindNormal = 0;
    static constexpr int32_t KindUsePass = 1;
    static constexpr int32_t KindGrab = 2;

    explicit ShaderPassRuntime(int32_t kind);
    ShaderPassRuntime(const ShaderPassRuntime&) = delete;
    ShaderPassRuntime& operator=(const ShaderPassRuntime&) = delete;

    // A normal pass of the description with its program sets; null when the pass asks for
    // rendering path 3 on a device without it.
    static ShaderPassRuntime* CreateFromDescription(const ShaderPassDescription& description, const Shader* shader);
    static ShaderPassRuntime* CreateGrabPass(const ShaderPassDescription& description);

    void AddRef() { ++refCount; }
    // At zero the pass releases its program sets and is freed.
    void Release();
    int32_t GetReferenceCount() const { return refCount; }

    // Copies the description's render state (a value naming a property arrives as {0, property}),
    // stencil reference and stage state value, applies the depth-bias tag rule, then prepares the
    // first state record against the global sheet.
    void CopyStateDescription(const ShaderStateDescription& state);
    // Keeps a set that has programs (taking a reference and merging its failed keyword sets);
    // otherwise marks the pass unsupported.
    void SetStageProgramSet(int32_t slot, ShaderProgramSet* set);
    void MergeFailedKeywordSets(ShaderProgramSet& set);
    bool HasFailedVariants() const;
    void RemoveFailedVariants();
    // The variant of every stage for the global keywords, retried and fallen back as the header
    // says. False when the pass could not draw with its own programs.
    bool SelectPrograms(const Shader* shader, const GlobalShaderProperties* globals, ShaderPassPrograms& out);
    // Pass type and flags from the tags; an unknown pass-type text is reported.
    void ParseTags();
    bool IsSupported(const char* shaderName) const;
    bool IsBlendSupported() const;
    bool HasFlaggedProgramSet() const;
    // The user property ids the render state reads, against the shader's defaults; sets
    // stateFromProperties when one is not a float of the defaults; adds the new ids to used.
    void CollectStateProperties(const PropertySheet* defaults, std::vector<ShaderPropertyId>& used);
    bool PrepareRenderState(int32_t key, const PropertySheet* material, const PropertySheet* global);
    // The prepared record of the key (else the first); prepared on the spot for the key when the
    // pass has none, as its state would be prepared before drawing.
    const PreparedRenderState* GetRenderStateFor(int32_t key, const PropertySheet* material,
                                                 const PropertySheet* global);
    // A hash of the pass, the keywords and every value its chosen programs read from the sheets,
    // so that callers can tell when a binding they keep is still the one the sheets would give.
    uint32_t ComputeParameterHash(const ShaderKeywordSet& keywords, const PropertySheet* material,
                                  const GlobalShaderProperties* globals);

    int32_t kind;
    // Unique among the passes of the process; the parameter hash starts with it.
    uint32_t identity;
    DynamicArray<PreparedRenderState> preparedStates{Label68};
    ShaderStateValue stencilReference;
    ShaderProgramSet* stageSets[ShaderStageSlotCount] = {};
    uint8_t unsupported = 0;
    std::vector<ShaderPropertyId> stateProperties;
    uint8_t stateFromProperties = 0;
    PassRenderState state;
    int32_t passType = 0;
    int32_t descriptionWord = -1;
    CoreString name;
    int32_t refCount = 1;
    uint32_t flags = 0;
    ShaderTagMap tags;
    ShaderPropertyId grabProperty = NoShaderPropertyId;
    PropertyIdSet propertyIds;
    uint8_t creationFlag = 0;

    std::vector<ShaderKeywordSet> GetFailedKeywordSets() const;

private:
    ~ShaderPassRuntime();

    std::vector<ShaderKeywordSet> failedKeywordSets;
    mutable ReadWriteSpinLock failedLock;
};

// The vertex-channel answer of a bound pass: the channels its vertex program reads and where each
// goes.
struct ShaderPassVertexInput {
    uint32_t channelMask = 0;
    const int32_t* channelTargets = nullptr;
};

class PropertyLookup;

// The values of every program of a pass in one buffer: each program's block (the value-buffer
// layout of its parameters) in slot order, for a device that plays the bind later. False
// (reported) when memory runs out.
bool PrepareValueBuffer(const ShaderPassPrograms& programs, const PropertyLookup& lookup,
                        DynamicArray<uint8_t>& buffer);
// Hands the programs, their parameter tables and that buffer to the device in one call; a buffer
// that could not be made goes as none, so the device plays the programs with their old values.
void SetProgramsWithValueBuffer(GraphicsDevice& device, const ShaderPassPrograms& programs,
                                const PropertyLookup& lookup);

namespace ShaderParameters {
// Binds a pass: its programs and their values from the material sheet, the global sheet and the
// device's built-ins, then its render state for the key. A grab pass copies the screen into its
// texture (through the cache when given, else into the global sheet's texture) and a use-pass
// placeholder does nothing; both bind no programs, clear out and answer false. True when a
// vertex program was bound (vertexInput then says what it reads).
bool BindPass(GraphicsDevice& device, ShaderPassRuntime& pass, int32_t key, const PropertySheet* materialSheet,
              const GlobalShaderProperties* globals, const Shader* shader, ShaderPassPrograms* out,
              ShaderPassVertexInput* vertexInput, GrabTextureCache* grabCache = nullptr);
}  // namespace ShaderParameters
