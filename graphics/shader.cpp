/*
 * Takes a shader from its stored description to a runtime and answers queries about the result. A
 * read fills the description and the archive, AfterFieldsRead turns the archive into program data,
 * and OnLoaded goes through EnsurePrepared to Prepare, which uses up both and leaves the shader
 * with its own runtime or the shared one. The runtime pointer is raw: equal to
 * GetSharedShaderRuntime it is borrowed, otherwise DestroyOwnRuntime deletes it. The typed pass
 * points into the runtime, so Prepare and DetachSharedRuntime clear it. ShaderParameters::Bind
 * works on the plain passes and needs no runtime.
 */
#include "graphics/shader.h"

#include "core/log/log.h"
#include "core/text/string_utilities.h"
#include "graphics/graphics_device.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/compiled_program_blob.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/script_active_pass.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_reevaluation.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_shared_state.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/field_visitors/field_list_routines.h"

void Shader::RegisterClass()
{
    RegisterNativeClass<Shader, NamedObject>("Shader");
    InstallShaderServices();
}

void Shader::RegisterTransfers() { ClassTransferTable::Register(typeRecord, ClassTransferRoutines<Shader>::routines); }

Shader::Shader(MemoryLabel label, CreateMode mode) : NamedObject(label, mode)
{
    runtime = GetSharedShaderRuntime();
    if (runtime == nullptr)
        InitGlobalMaximumLOD();
    description = std::make_unique<ShaderDescription>();
    // A shader made for loading has nothing to choose from yet; OnLoaded makes the same two calls
    // through EnsurePrepared once the read is done.
    if (mode != CreateMode::ForLoading && runtime != nullptr) {
        runtime->ChooseSubShaders(this);
        RefreshTypedPass();
    }
}

Shader::Shader() : Shader(Label20, CreateMode::Normal) {}

Shader::~Shader()
{
    if (GetCachedDefaultShader() == this)
        ForgetDefaultShader();
}

ShaderDescription& Shader::EditDescription()
{
    if (description == nullptr)
        description = std::make_unique<ShaderDescription>();
    return *description;
}

void Shader::BeforeRead()
{
    // A prepared shader released its description: an in-place read fills a fresh one.
    description = std::make_unique<ShaderDescription>();
    archive.Clear();
    storedDependenciesResolved = dependenciesResolved;
}

void Shader::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    // The read works on the temporary byte, and any nonzero value in it becomes 1 here.
    dependenciesResolved = storedDependenciesResolved != 0 ? 1 : 0;
    // Only the current platform's programs leave the read's temporaries.
    DecodeShaderProgramArchive(archive, this, programBlob);
    archive.Clear();
}

// Lets go of a borrowed runtime without deleting it; a runtime of the shader's own is returned
// untouched. When neither the shader nor the process has a runtime, the two null pointers compare
// equal, so that shader is marked for preparation too.
ShaderRuntime* Shader::DetachSharedRuntime()
{
    if (runtime != GetSharedShaderRuntime())
        return runtime;
    runtime = nullptr;
    ClearTypedPass();
    needsPreparation = 1;
    return nullptr;
}

void Shader::OnLoaded(LoadMode) { EnsurePrepared(); }

void Shader::EnsurePrepared()
{
    if (needsPreparation != 0 || runtime == nullptr)
        Prepare();
    // Still possible after Prepare, because the shared runtime it falls back to may itself be
    // null.
    if (runtime == nullptr) {
        ClearTypedPass();
        return;
    }
    runtime->ChooseSubShaders(this);
    RefreshTypedPass();
}

void Shader::RefreshTypedPass() { typedPass = FindPassByTypeTag(runtime, TypedPassType, &typedPassIndex); }

void Shader::DestroyOwnRuntime()
{
    // Other shaders may be borrowing the shared runtime, so deleting it here would leave their
    // pointers dangling.
    if (runtime == nullptr || runtime == GetSharedShaderRuntime())
        return;
    ClearScriptActivePassOf(this);
    delete runtime;
    runtime = nullptr;
}

// Builds the runtime and drops the description and program data whether or not that succeeds. A
// second call without a read in between therefore starts from the empty description that
// EditDescription makes.
void Shader::Prepare()
{
    needsPreparation = 0;
    DestroyOwnRuntime();
    // DestroyOwnRuntime leaves a shared pointer in place; it is dropped here without a delete.
    runtime = nullptr;
    ShaderDescription& built = EditDescription();
    if (!built.name.empty())
        displayName = built.name;
    if (dependenciesResolved == 0)
        dependencies.Resize(0);
    runtime = ShaderRuntime::Create(built, this).release();
    // Must follow Create, which receives the description by reference.
    description.reset();
    programBlob.ClearAndFree();
    ClearTypedPass();
    if (runtime == nullptr) {
        LogInfo("Shader preparation: no runtime could be built");
        LogInfo("Shader '%s' shares the default shader's runtime", displayName.c_str());
        runtime = GetSharedShaderRuntime();
    }
}

void Shader::WillDestroy()
{
    ForgetShaderReevaluation(this);
    ClearScriptActivePassOf(this);
    DestroyOwnRuntime();
    description.reset();
    NamedObject::WillDestroy();
}

bool Shader::IsSupported() const { return runtime != GetSharedShaderRuntime(); }

PropertySheet* Shader::CreatePropertySheet(MemoryLabel label) const
{
    if (runtime == nullptr)
        return nullptr;
    if (runtime->defaultProperties == nullptr)
        return PropertySheet::Construct(label);
    return PropertySheet::CopyConstruct(label, *runtime->defaultProperties);
}

int32_t Shader::GetActiveSubShaderIndex() const { return runtime != nullptr ? runtime->activeSubShader : 0; }

int32_t Shader::GetMaximumLOD() const { return runtime != nullptr ? runtime->maximumLOD : -1; }

void Shader::SetMaximumLOD(int32_t value)
{
    if (runtime != nullptr)
        runtime->SetMaximumLOD(this, value);
}

// The first match wins, in sub-shader order and then pass order. The index counts within the
// pass's own sub-shader: a match in the third pass of the second sub-shader gives 2 and does not
// say which sub-shader it was.
ShaderPassRuntime* Shader::FindPassByTypeTag(const ShaderRuntime* runtime, int32_t passType, int32_t* outPassIndex)
{
    if (outPassIndex != nullptr)
        *outPassIndex = 0;
    // The range check also guards the PassTypeNames lookup below.
    if (runtime == nullptr || passType < 0 || passType >= PassTypeCount)
        return nullptr;
    for (const auto& subShader : runtime->subShaders) {
        for (size_t index = 0; index < subShader->passes.size(); ++index) {
            ShaderPassRuntime* pass = subShader->passes[index];
            const int32_t value = pass->tags.Find(ShaderTagWord::PassType);
            if (value == -1 || StringCompareNoCase(ShaderIndexToName(value).c_str(), PassTypeNames[passType]) != 0)
                continue;
            if (outPassIndex != nullptr)
                *outPassIndex = int32_t(index);
            return pass;
        }
    }
    return nullptr;
}

ShaderPassRuntime* Shader::GetTypedPass(int32_t subShaderIndex, int32_t* outPassIndex) const
{
    if (outPassIndex != nullptr)
        *outPassIndex = 0;
    if (runtime == nullptr || subShaderIndex < 0 || size_t(subShaderIndex) >= runtime->subShaders.size())
        return nullptr;
    const SubShaderRuntime& subShader = *runtime->subShaders[size_t(subShaderIndex)];
    if (subShader.typedPassEnabled == 0)
        return nullptr;
    // A negative index defers to the shader-wide typed pass. RefreshTypedPass searches all
    // sub-shaders for that one, so it can belong to a different sub-shader than the one asked for.
    if (subShader.typedPassIndex < 0) {
        if (outPassIndex != nullptr)
            *outPassIndex = typedPassIndex;
        return typedPass;
    }
    if (size_t(subShader.typedPassIndex) >= subShader.passes.size())
        return nullptr;
    if (outPassIndex != nullptr)
        *outPassIndex = subShader.typedPassIndex;
    return subShader.passes[size_t(subShader.typedPassIndex)];
}

Shader* Shader::FindDependencyShader(const char* dependencyName)
{
    if (runtime == nullptr)
        return nullptr;
    const char* shaderName = runtime->GetDependencyShaderName(dependencyName);
    if (shaderName == nullptr || shaderName[0] == '\0')
        return nullptr;
    return FindShaderForShader(shaderName, dependencies, dependenciesResolved != 0);
}

// Prepare frees the program data, so a lookup has to come before it.
bool Shader::GetCompiledProgram(uint32_t index, const uint8_t** outStart, uint32_t* outSize) const
{
    return CompiledProgramTable::Locate(programBlob.Data(), programBlob.Size(), index, outStart, outSize);
}

const ShaderPassBoundState* ShaderParameters::Bind(GraphicsDevice& device, ShaderPass* pass, ShaderParameterState& state,
                                                   const PropertySheet* materialSheet,
                                                   const GlobalShaderProperties* globals, const Shader* /*shader*/,
                                                   int32_t passIndex, uint32_t /*flags*/,
                                                   ShaderInstancingRecord* outInstancing)
{
    if (pass == nullptr)
        return nullptr;
    // Sheets are packed without gaps: with no material sheet, the globals take slot 0 and the
    // count is 1.
    const PropertySheet* sheets[2] = {};
    int32_t sheetCount = 0;
    if (materialSheet != nullptr)
        sheets[sheetCount++] = materialSheet;
    if (globals != nullptr)
        sheets[sheetCount++] = &globals->sheet;
    const PropertyLookup lookup(sheets, sheetCount, &device.GetBuiltinValuesForDraw());
    bool anyStage = false;
    for (int32_t stage = 0; stage < ShaderPassStageCount; ++stage) {
        const ShaderProgramParameters* parameters = pass->stages[stage];
        if (parameters == nullptr)
            continue;
        anyStage = true;
        // The buffer is shared by all stages, so it is emptied for each one and every stage's
        // values start at offset 0.
        state.valueBuffer.Resize(0);
        bool missingTexture = false;
        // A failure in a later stage returns null after the earlier stages' values have already
        // gone to the device.
        if (!WriteParameterValues(*parameters, lookup, state.valueBuffer, 0, nullptr, &missingTexture))
            return nullptr;
        device.ApplyShaderParameterBuffer(state.valueBuffer.Data(), uint32_t(stage), nullptr);
    }
    if (!anyStage)
        return nullptr;
    if (outInstancing != nullptr) {
        for (int32_t stage = 0; stage < ShaderPassStageCount; ++stage)
            outInstancing->stages[stage] = pass->stages[stage];
    }
    // The answer lives inside the pass: it is valid as long as the pass is, and the next Bind of
    // the same pass overwrites it.
    pass->boundState.channelMask = pass->channelMask;
    pass->boundState.passIndex = passIndex;
    return &pass->boundState;
}
