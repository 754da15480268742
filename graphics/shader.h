#pragma once
// Shader (persistent id 48, base NamedObject): the stored asset that says how geometry is drawn.
// Its stored form is a description (sub-shaders, passes, per-stage programs, declarations, tags,
// fallback and dependencies) and a per-platform archive of compiled programs, of which a read keeps
// only the current platform's, decompressed. Preparation turns the description into a runtime that
// keeps what the device supports, chooses a sub-shader by level of detail, makes the passes and
// their programs, and then drops the description and the program data.
//
// A shader that cannot be built, or whose programs later fail on the device, shares the runtime of
// the built-in default shader, so every reader of the runtime finds a usable one once the default
// shader exists; IsSupported is false for them.
//
// Until every draw binds runtime passes, the shader also carries the plain pass list of the older
// binding path (ShaderPass, ShaderParameters::Bind). Main thread, apart from the queues of the
// re-evaluation (graphics/shaders/shader_reevaluation.h).

#include <cstdint>
#include <memory>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_program_archive.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"

class GlobalShaderProperties;
class GraphicsDevice;
class PropertySheet;
class ShaderPassRuntime;
class ShaderProgramParameters;
class ShaderRuntime;

constexpr int32_t ShaderPassStageCount = 6;

// What a bound pass answers: its first word is the pass's channel mask (one bit per vertex
// channel its programs read).
struct ShaderPassBoundState {
    uint32_t channelMask = 0;
    int32_t passIndex = -1;
};

// One pass of the older binding path: the parameter table of each stage's program (null for a
// stage without one; not owned) and the channels the programs read.
struct ShaderPass {
    const ShaderProgramParameters* stages[ShaderPassStageCount] = {};
    uint32_t channelMask = 0;
    ShaderPassBoundState boundState;
};

class Shader : public NamedObject {
public:
    static constexpr int32_t PersistentId = 48;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Shader(MemoryLabel label, CreateMode mode);
    // A shader outside the object store (drawing code's own passes, tests).
    Shader();
    ~Shader() override;

    // ---- Stored fields ------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor);
    void BeforeRead();
    void AfterFieldsRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        archive.Clear();
        storedDependenciesResolved = 1;
    }

    // ---- Life cycle ---------------------------------------------------------------------------
    // After every read: a shader sharing the default runtime lets it go and asks to be prepared.
    void AfterRead() override { DetachSharedRuntime(); }
    ShaderRuntime* DetachSharedRuntime();
    void OnLoaded(LoadMode mode) override;
    void EnsurePrepared();
    void Prepare();
    void WillDestroy() override;

    // ---- Queries ------------------------------------------------------------------------------
    bool IsSupported() const;
    ShaderRuntime* GetRuntime() const { return runtime; }
    const CoreString& GetDisplayName() const { return displayName; }
    void SetDisplayName(const char* text) { displayName = text != nullptr ? text : ""; }
    const char* GetNameText() const { return GetName(); }
    bool NeedsPreparation() const { return needsPreparation != 0; }
    // A new sheet holding the runtime's default property values (caller's label); null without a
    // runtime.
    PropertySheet* CreatePropertySheet(MemoryLabel label) const;
    int32_t GetActiveSubShaderIndex() const;
    int32_t GetMaximumLOD() const;
    void SetMaximumLOD(int32_t value);
    ShaderPassRuntime* GetTypedPass(int32_t subShaderIndex, int32_t* outPassIndex) const;
    static ShaderPassRuntime* FindPassByTypeTag(const ShaderRuntime* runtime, int32_t passType,
                                                int32_t* outPassIndex);
    // The shader a dependency name of the runtime names (fallback, use-pass or named dependency).
    Shader* FindDependencyShader(const char* dependencyName);
    DynamicArray<ObjectRef>& GetDependencies() { return dependencies; }
    bool AreDependenciesResolved() const { return dependenciesResolved != 0; }
    void SetDependenciesResolved(bool resolved) { dependenciesResolved = resolved ? 1 : 0; }
    // The description a read fills and preparation consumes (a fresh one when it was released).
    ShaderDescription& EditDescription();
    const ShaderDescription* GetDescription() const { return description.get(); }

    // The decompressed program data of the current platform: a table of compiled program blobs.
    DynamicArray<uint8_t>& GetProgramData() { return programBlob; }
    const DynamicArray<uint8_t>& GetProgramData() const { return programBlob; }
    // The bytes of compiled program index; false without program data, for an index at or past
    // the table's count, or for an entry that does not lie within the data.
    bool GetCompiledProgram(uint32_t index, const uint8_t** outStart, uint32_t* outSize) const;

    // Used by the default shader's cache and by the shared runtime's teardown.
    void SetRuntime(ShaderRuntime* value) { runtime = value; }
    void ClearTypedPass()
    {
        typedPass = nullptr;
        typedPassIndex = 0;
    }
    // The runtime's own, or none when it is the shared one (freed with the shader otherwise).
    void DestroyOwnRuntime();
    void RefreshTypedPass();

    // ---- The older binding path ---------------------------------------------------------------
    // The passes of the active sub-shader, in drawing order; the shader does not own them.
    uint32_t GetPassCount() const { return passes.Size(); }
    ShaderPass* GetPass(uint32_t index) const { return passes[index]; }
    void AddPass(ShaderPass* pass) { passes.PushBack(pass); }

private:
    ShaderRuntime* runtime = nullptr;
    ShaderPassRuntime* typedPass = nullptr;
    int32_t typedPassIndex = 0;
    CoreString displayName;
    DynamicArray<uint8_t> programBlob{Label68};
    DynamicArray<ObjectRef> dependencies{Label68};
    uint8_t dependenciesResolved = 0;
    uint8_t needsPreparation = 0;
    std::unique_ptr<ShaderDescription> description;

    // The read's temporaries: the archive, and the resolved byte as stored (a write always
    // stores 1).
    ShaderProgramArchive archive;
    uint8_t storedDependenciesResolved = 0;

    DynamicArray<ShaderPass*> passes{Label68};
};

template <class Visitor>
void Shader::Fields(Visitor& visitor)
{
    NamedObject::Fields(visitor);
    visitor.Record("description", EditDescription());
    visitor.Int32Array("platforms", archive.platformCodes);
    visitor.Int32Array("offsets", archive.offsets);
    visitor.Int32Array("compressedLengths", archive.compressedSizes);
    visitor.Int32Array("decompressedLengths", archive.decompressedSizes);
    visitor.ByteArray("compressedBlob", archive.bytes, "the compressed programs of a shader");
    visitor.RefArray("dependencies", dependencies, "the dependencies of a shader");
    visitor.Bool("dependenciesResolved", storedDependenciesResolved, 1);
    visitor.Align();
}

// The state a material keeps for binding its passes: the value buffer reused by every bind.
struct ShaderParameterState {
    DynamicArray<uint8_t> valueBuffer{Label68};
};

// The instancing record a bind fills for instanced draws: the pass's stage tables.
struct ShaderInstancingRecord {
    const ShaderProgramParameters* stages[ShaderPassStageCount] = {};
};

namespace ShaderParameters {
// Writes every stage's parameter values (from the material's sheet, then the global sheet, then
// the device's built-ins) into the state's value buffer and hands each stage's values to the
// device (operation 228 with the stage). Answers the pass's bound state, or null when the pass
// has no program in any stage or a value buffer could not be written. With an instancing record,
// it receives the pass's stage tables.
const ShaderPassBoundState* Bind(GraphicsDevice& device, ShaderPass* pass, ShaderParameterState& state,
                                 const PropertySheet* materialSheet, const GlobalShaderProperties* globals,
                                 const Shader* shader, int32_t passIndex, uint32_t flags,
                                 ShaderInstancingRecord* outInstancing);
}  // namespace ShaderParameters
