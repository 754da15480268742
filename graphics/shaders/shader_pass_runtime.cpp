/*
 * Turns a stored pass description into a runtime pass and binds that pass to a graphics device.
 * CreateFromDescription copies state and tags, builds a program set for each used stage and drops
 * variants that failed to build. BindPass later picks programs by keywords through SelectPrograms,
 * hands over parameter values and applies the render state. Values come from the material's sheet,
 * the global sheet and the device's built-in values. The stages share one list of failed keyword
 * sets, so a variant lost in one stage is removed from the others too. When selection fails, the
 * default pass's programs stand in, if there is such a pass.
 */
#include "graphics/shaders/shader_pass_runtime.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/hash/hash_functions.h"
#include "core/log/report.h"
#include "core/text/string_utilities.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/parameter_value_plan.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/grab_textures.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_description.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_value_lookup.h"

// The position of a name is the passType that ParseTags stores, so the order must match
// PassTypeRenderingSlot: "GBuffer" is type 6, and entry 6 there is 2.
const char* const PassTypeNames[PassTypeCount] = {
    "Untyped", "Simple", "SimpleLit", "SimpleBaked", "Main", "Additive", "GBuffer",
    "LegacyDeferred", "ShadowDepth", "MotionVectors", "BakeInput", "DepthOnly", "Overlay",
};
const int32_t PassTypeRenderingSlot[PassTypeCount] = {6, 1, 1, 1, 0, 0, 2, 3, 4, 5, 6, 6, 6};

namespace {

// The tag of passes that only a device with rendering path 3 draws, and its value.
constexpr const char* PathThreeTagName = "PathLevel";
constexpr const char* PathThreeTagValue = "GBufferX";
// The tag that turns a pass's default depth bias off.
constexpr const char* DepthBiasTagName = "DepthBias";
constexpr const char* DepthBiasOffValue = "Off";
// The constant of an unset depth bias in the stored state.
constexpr float StoredBiasUnset = 0.0f;

constexpr int32_t TypedTagForFlags = ShaderTagWord::DeferredShaded;
constexpr int32_t TransientTag = ShaderTagWord::Transient;

// A value driven by a property keeps only the property id; its stored number is replaced by 0. A
// value without a property is kept as stored.
ShaderStateValue RuntimeValue(const ShaderStateValue& stored)
{
    return stored.property == NoShaderPropertyId ? stored : ShaderStateValue{0.0f, stored.property};
}

// Changes ASCII letters only, whatever the locale. ParseTags uses it to search for a word inside a
// tag value without regard to case.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// Any of the three sources may be null; without a device there are no built-in values.
ValueLookupSources Sources(const PropertySheet* material, const PropertySheet* global, const GraphicsDevice* device)
{
    return ValueLookupSources{material, global, device != nullptr ? &device->GetBuiltinValues() : nullptr};
}

// The calling thread's own device comes first, then the main one. The result can still be null,
// which PrepareRenderState checks.
GraphicsDevice* CurrentDevice()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    return device != nullptr ? device : GetMainGraphicsDevice();
}

uint32_t NextPassIdentity()
{
    // Relaxed order is enough, because only the distinctness of the numbers matters and no other
    // data is published through them.
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// The caller's globals win over the process-wide ones. Null means that neither exists.
const PropertySheet* GlobalSheet(const GlobalShaderProperties* globals)
{
    if (globals != nullptr)
        return &globals->sheet;
    const GlobalShaderProperties* process = GlobalShaderProperties::Get();
    return process != nullptr ? &process->sheet : nullptr;
}

}  // namespace

// The function-local static is set up on first use. Its function pointers may be null, so
// SelectPrograms tests each one before the call.
ShaderPassServices& GetShaderPassServices()
{
    static ShaderPassServices services;
    return services;
}

ShaderPassRuntime::ShaderPassRuntime(int32_t passKind) : kind(passKind), identity(NextPassIdentity()) {}

ShaderPassRuntime::~ShaderPassRuntime()
{
    // Gives back the references that SetStageProgramSet took.
    for (ShaderProgramSet*& set : stageSets) {
        if (set != nullptr)
            set->Release();
        set = nullptr;
    }
}

// The pass deletes itself with its last reference, so it has to be created with new, as both
// factory functions do.
void ShaderPassRuntime::Release()
{
    if (--refCount == 0)
        delete this;
}

// Returns null when the pass is tagged for rendering path 3 and the device does not support it.
// Otherwise the caller gets a new pass, which may already be marked unsupported if a stage ended
// up without programs.
ShaderPassRuntime* ShaderPassRuntime::CreateFromDescription(const ShaderPassDescription& description,
                                                            const Shader* shader)
{
    const ShaderStateDescription& state = description.state;
    if (GetGraphicsCaps().supportsRenderingPath3 == 0) {
        const int32_t value = state.tags.Find(ShaderNameToIndex(PathThreeTagName));
        // The test for -1 matters: a missing tag gives -1, and so does ShaderNameToIndex without a
        // word table, so the two would otherwise compare equal.
        if (value != -1 && value == ShaderNameToIndex(PathThreeTagValue))
            return nullptr;
    }
    auto* pass = new ShaderPassRuntime(KindNormal);
    pass->CopyStateDescription(state);
    for (const auto& [tagName, tagValue] : state.tags.tags)
        pass->tags.tags.emplace(tagName, tagValue);
    // The default type is added only when the description carries no pass type tag of its own, so
    // an explicit tag wins.
    if (state.forcePassTypeTag != 0 && pass->tags.Find(ShaderTagWord::PassType) == -1)
        pass->tags.tags.emplace(ShaderTagWord::PassType, ShaderTagWord::Direct);
    pass->creationFlag = description.extraFlag;
    pass->name = state.name;
    // Stages may share one blob (an OpenGL blob holds the whole program): a stage whose first
    // variant is a blob an earlier stage failed to build is not built again now, so the device
    // tells the failure once.
    std::vector<std::pair<int32_t, uint32_t>> failedBlobs;
    for (int32_t slot = 0; slot < ShaderStageSlotCount; ++slot) {
        if ((description.programMask & (1u << slot)) == 0)
            continue;
        const std::vector<SubProgramDescription>& variants = description.programs[slot].subPrograms;
        // Program type and blob index together identify the build. If two stages both start with
        // the pair (4, 7) and the first one fails, the second is created with false as its last
        // argument. An empty variant list gives a zero pair that is never compared or recorded.
        const std::pair<int32_t, uint32_t> first =
            variants.empty() ? std::pair<int32_t, uint32_t>{} : std::pair{variants[0].programType, variants[0].blobIndex};
        const bool failedBefore =
            !variants.empty() && std::find(failedBlobs.begin(), failedBlobs.end(), first) != failedBlobs.end();
        ShaderProgramSet* set = ShaderProgramSet::Create(variants, slot, state.stageSetValue, &pass->propertyIds,
                                                         shader, !failedBefore);
        if (!failedBefore && !variants.empty()) {
            // A set keeps no program that its device could not build.
            const GpuProgram* made = set->GetProgramCount() != 0 ? set->GetProgramAt(0)->GetDeviceProgram() : nullptr;
            if (set->GetProgramCount() == 0 || (made != nullptr && !made->IsValid()))
                failedBlobs.push_back(first);
        }
        pass->SetStageProgramSet(slot, set);
        // Drops the reference from Create. SetStageProgramSet has added its own if it accepted the
        // set; a set without programs was not accepted and is let go here.
        set->Release();
    }
    // Runs after the loop because a keyword set that failed in a late stage must also leave the
    // stages built before it.
    pass->RemoveFailedVariants();
    return pass;
}

// A grab pass has no programs or render state, just a name, tags and the property its texture is
// published under. Without a texture name grabProperty keeps its initial value.
ShaderPassRuntime* ShaderPassRuntime::CreateGrabPass(const ShaderPassDescription& description)
{
    auto* pass = new ShaderPassRuntime(KindGrab);
    pass->name = description.name;
    for (const auto& [tagName, tagValue] : description.tags.tags)
        pass->tags.tags.emplace(tagName, tagValue);
    if (!description.textureName.empty())
        pass->grabProperty = ShaderPropertyNameToID(description.textureName.c_str());
    return pass;
}

void ShaderPassRuntime::CopyStateDescription(const ShaderStateDescription& description)
{
    state.perTargetBlending = description.separateBlendTargets;
    // Without separate blending only target 0 is copied, and the other targets keep their initial
    // values.
    const int32_t targets = description.separateBlendTargets != 0 ? PassRenderState::TargetCount : 1;
    for (int32_t index = 0; index < targets; ++index) {
        const BlendTargetDescription& stored = description.blendTargets[index];
        BlendTargetState& target = state.targets[index];
        target.sourceColor = RuntimeValue(stored.srcColorFactor);
        target.destinationColor = RuntimeValue(stored.dstColorFactor);
        target.sourceAlpha = RuntimeValue(stored.srcAlphaFactor);
        target.destinationAlpha = RuntimeValue(stored.dstAlphaFactor);
        target.colorOperation = RuntimeValue(stored.colorBlendOp);
        target.alphaOperation = RuntimeValue(stored.alphaBlendOp);
        target.writeMask = RuntimeValue(stored.writeMask);
    }
    state.alphaToCoverage = RuntimeValue(description.alphaToMask);
    state.depthWrite = RuntimeValue(description.depthWrite);
    state.depthCompare = RuntimeValue(description.depthCompare);
    state.cullMode = RuntimeValue(description.cullMode);
    state.depthBias = RuntimeValue(description.depthBiasUnits);
    state.slopeDepthBias = RuntimeValue(description.depthBiasFactor);
    state.stencilReadMask = RuntimeValue(description.stencilMask1);
    state.stencilWriteMask = RuntimeValue(description.stencilMask2);
    // The order of these groups fixes the meaning of the indices in state.stencil: 0 is the common
    // group, 1 and 2 are the two faces.
    const StencilOpDescription* groups[3] = {&description.stencilOps, &description.stencilOpsFace1,
                                             &description.stencilOpsFace2};
    for (int32_t group = 0; group < 3; ++group) {
        state.stencil[group].compare = RuntimeValue(groups[group]->compare);
        state.stencil[group].operations[0] = RuntimeValue(groups[group]->op1);
        state.stencil[group].operations[1] = RuntimeValue(groups[group]->op2);
        state.stencil[group].operations[2] = RuntimeValue(groups[group]->op3);
    }
    // The reference is kept outside state, and BindPass resolves it on every bind. Its property is
    // therefore added to propertyIds here, unless it is a built-in one.
    stencilReference = RuntimeValue(description.stencilValue);
    if (stencilReference.property != NoShaderPropertyId && !IsBuiltinShaderPropertyId(stencilReference.property))
        propertyIds.Add(stencilReference.property);
    descriptionWord = description.stageSetValue;

    if (state.depthBias.property == NoShaderPropertyId && state.slopeDepthBias.property == NoShaderPropertyId &&
        state.depthBias.value == StoredBiasUnset && state.slopeDepthBias.value == StoredBiasUnset &&
        !description.tags.tags.empty()) {
        const int32_t tag = ShaderNameToIndex(DepthBiasTagName);
        if (tag != -1 && description.tags.Find(tag) == ShaderNameToIndex(DepthBiasOffValue)) {
            state.depthBias.value = 0.0f;
            state.slopeDepthBias.value = 0.0f;
        }
    }
    // Prepares key 0 at once, without a material, so that IsBlendSupported normally finds a
    // prepared record. With no device this prepares nothing, and GetRenderStateFor tries again
    // later.
    PrepareRenderState(0, nullptr, GlobalSheet(nullptr));
}

// Takes its own reference, so the caller keeps the one it holds. A null set or a slot out of range
// is ignored; a set without programs marks the whole pass unsupported and leaves the slot as it
// was.
void ShaderPassRuntime::SetStageProgramSet(int32_t slot, ShaderProgramSet* set)
{
    if (set == nullptr || slot < 0 || slot >= ShaderStageSlotCount)
        return;
    if (!set->HasPrograms()) {
        unsupported = 1;
        return;
    }
    // Failures from building the set enter the pass's list here, where RemoveFailedVariants can
    // apply them to the other stages.
    MergeFailedKeywordSets(*set);
    if (stageSets[slot] != nullptr)
        stageSets[slot]->Release();
    stageSets[slot] = set;
    set->AddReference();
    set->ComputeKeywordFlag();
}

// Adds each failed set once, so repeated merges of the same program set do not make the list grow.
void ShaderPassRuntime::MergeFailedKeywordSets(ShaderProgramSet& set)
{
    WriteSpinLockScope scope(failedLock);
    for (const ShaderKeywordSet& failed : set.GetFailedKeywordSets())
        if (std::find(failedKeywordSets.begin(), failedKeywordSets.end(), failed) == failedKeywordSets.end())
            failedKeywordSets.push_back(failed);
}

std::vector<ShaderKeywordSet> ShaderPassRuntime::GetFailedKeywordSets() const
{
    // Returns a copy made under the lock, so callers can walk it while another thread merges new
    // failures.
    ReadSpinLockScope scope(failedLock);
    return failedKeywordSets;
}

// Asks whether a stage still holds a failed variant, not whether one ever failed.
// RemoveFailedVariants leaves the list filled, so after a removal this is what keeps the work from
// being repeated.
bool ShaderPassRuntime::HasFailedVariants() const
{
    const std::vector<ShaderKeywordSet> failed = GetFailedKeywordSets();
    if (failed.empty())
        return false;
    for (const ShaderProgramSet* set : stageSets)
        if (set != nullptr && set->ContainsAnyKeywordSet(failed))
            return true;
    return false;
}

void ShaderPassRuntime::RemoveFailedVariants()
{
    if (!HasFailedVariants())
        return;
    const std::vector<ShaderKeywordSet> failed = GetFailedKeywordSets();
    for (ShaderProgramSet* set : stageSets) {
        if (set == nullptr)
            continue;
        // Every stage loses the same keyword sets, including stages where those variants had built
        // well. A stage left with no programs makes the pass unsupported.
        set->RemoveKeywordSets(failed);
        if (!set->HasPrograms())
            unsupported = 1;
    }
}

namespace {

// A fragment program of the type that reads its vertex partner's outputs by position cannot
// draw behind another stage's default.
bool LacksNeededVertexProgram(const ShaderPassPrograms& programs)
{
    const ShaderProgram* fragment = programs.programs[FragmentStageSlot];
    if (programs.programs[VertexStageSlot] != nullptr || fragment == nullptr)
        return false;
    const GpuProgram* device = fragment->GetDeviceProgram();
    return device != nullptr && device->programType == VertexPairedFragmentProgramType;
}

}  // namespace

// Fills out with one program per used stage for the current keywords. A device build failure marks
// the variant as failed and starts over from the first stage, up to ProgramSelectionAttempts
// rounds. Returns false when the pass cannot be used; out then holds the default pass's programs,
// or nothing if there is no such pass.
bool ShaderPassRuntime::SelectPrograms(const Shader* shader, const GlobalShaderProperties* globals,
                                       ShaderPassPrograms& out)
{
    const ShaderKeywordSet keywords = globals != nullptr ? globals->keywords : ShaderKeywordSet{};
    bool failed = false;
    bool deviceFailure = false;
    int32_t attempts = 0;
    for (;;) {
        // Programs picked before a failure in a later stage belong to a variant being given up, so
        // each round starts empty.
        out = ShaderPassPrograms{};
        bool retry = false;
        for (int32_t slot = 0; slot < ShaderStageSlotCount && !retry; ++slot) {
            ShaderProgramSet* set = stageSets[slot];
            if (set == nullptr)
                continue;
            ShaderKeywordSet variant;
            int32_t status = ShaderProgramStatus::Ok;
            out.programs[slot] = set->GetProgram(keywords, &variant, &status);
            if (status == ShaderProgramStatus::DeviceProgramFailed) {
                for (ShaderProgramSet* other : stageSets) {
                    if (other == nullptr)
                        continue;
                    // Both the variant found and the keywords asked for are marked, in all stages,
                    // so that the next round does not choose this variant again in one stage and
                    // another in the next.
                    other->MarkFailed(variant);
                    other->MarkFailed(keywords);
                }
                retry = true;
                deviceFailure = true;
            }
        }
        // deviceFailure stays set after the round that raised it, unlike retry, so failures are
        // still merged when a later round succeeds.
        if (deviceFailure) {
            for (ShaderProgramSet* set : stageSets)
                if (set != nullptr)
                    MergeFailedKeywordSets(*set);
            if (HasFailedVariants()) {
                // Removal changes the program sets, which other threads may be using during
                // parallel rendering. Then only a warning is given, and the variants stay in
                // place.
                if (globals != nullptr && globals->parallelRendering != 0) {
                    Report("Failed shader variants cannot be removed while rendering runs in parallel", 0, "",
                           ShaderPassReportLine::RemovalDuringParallelRendering, ReportMode::Warning,
                           shader != nullptr ? shader->GetInstanceId() : 0, 0, 0);
                } else {
                    RemoveFailedVariants();
                }
            }
        }
        if (!retry)
            break;
        // With a limit of 3, the third failing round ends the search. A success in an earlier
        // round leaves the loop above and is not counted as a failure.
        if (++attempts >= ProgramSelectionAttempts) {
            failed = true;
            break;
        }
    }
    if (unsupported != 0 || LacksNeededVertexProgram(out))
        failed = true;
    if (!failed)
        return true;

    out = ShaderPassPrograms{};
    const ShaderPassServices& services = GetShaderPassServices();
    ShaderPassRuntime* fallback = services.GetDefaultPass != nullptr ? services.GetDefaultPass() : nullptr;
    // The default pass must not stand in for itself when it is the one that failed.
    if (fallback != nullptr && fallback != this) {
        for (int32_t slot = 0; slot < ShaderStageSlotCount; ++slot) {
            ShaderProgramSet* set = fallback->stageSets[slot];
            if (set == nullptr || set->GetProgramCount() == 0)
                continue;
            // Uses the first program of each stage regardless of keywords. Its device program may
            // not exist yet, so it is requested before the program is handed out.
            ShaderProgram* program = set->GetProgramAt(0);
            program->EnsureDeviceProgram();
            out.programs[slot] = program;
        }
    }
    // A failed device build asks for the shader to be evaluated again; other causes, such as an
    // unsupported pass, ask for a reset.
    if (deviceFailure) {
        if (services.QueueReevaluation != nullptr)
            services.QueueReevaluation(shader);
    } else if (services.QueueReset != nullptr) {
        services.QueueReset(shader);
    }
    return false;
}

// Derives passType and flags from the tags, so it has to run again if the tags change. A value
// such as "gbuffer" matches "GBuffer" without regard to case and gives type 6. A missing or
// unknown value leaves type 0, and an unknown one is also reported.
void ShaderPassRuntime::ParseTags()
{
    passType = 0;
    const int32_t typeValue = tags.Find(ShaderTagWord::PassType);
    if (typeValue != -1) {
        const std::string text = ShaderIndexToName(typeValue);
        bool matched = false;
        for (int32_t type = 0; type < PassTypeCount && !matched; ++type) {
            if (StringCompareNoCase(text.c_str(), PassTypeNames[type]) == 0) {
                passType = type;
                matched = true;
            }
        }
        if (!matched) {
            const std::string message = "Unknown pass type: " + text;
            Report(message.c_str(), 0, "", ShaderPassReportLine::UnknownPassType, ReportMode::Error, 0, 0, 0);
        }
    }
    flags = 0;
    const int32_t deferred = tags.Find(TypedTagForFlags);
    // The word may stand anywhere in the tag's value, since this is a substring search on the
    // upper-cased text.
    if (deferred != -1 && Upper(ShaderIndexToName(deferred)).find(PassTagDeferredWord) != std::string::npos)
        flags |= PassFlagDeferredWord;
    const int32_t transient = tags.Find(TransientTag);
    if (transient != -1 && Upper(ShaderIndexToName(transient)).find(PassTagTransientWord) != std::string::npos)
        flags |= PassFlagTransientWord;
}

// A grab pass depends on the device's capability alone, and a use-pass is never supported itself.
// Other passes need both a vertex and a fragment set before blending is checked. If both are
// missing, the log names the vertex program only.
bool ShaderPassRuntime::IsSupported(const char* shaderName) const
{
    if (kind == KindGrab)
        return GetGraphicsCaps().grabSupport >= 1;
    if (kind == KindUsePass)
        return false;
    if (stageSets[VertexStageSlot] == nullptr || stageSets[FragmentStageSlot] == nullptr) {
        LogInfo("Shader support: a pass lacks a program stage");
        LogInfo("Shader '%s', pass '%s': no %s program", shaderName != nullptr ? shaderName : "", name.c_str(),
                stageSets[VertexStageSlot] == nullptr ? "vertex" : "fragment");
        return false;
    }
    return IsBlendSupported();
}

bool ShaderPassRuntime::IsBlendSupported() const
{
    if (unsupported != 0)
        return false;
    BlendStateDescriptor blend;
    if (preparedStates.Size() != 0)
        blend = preparedStates[0].blendDescriptor;
    else
        blend = ResolveRenderState(state, Sources(nullptr, GlobalSheet(nullptr), nullptr)).blend;
    return IsBlendDescriptorSupported(blend);
}

bool ShaderPassRuntime::HasFlaggedProgramSet() const
{
    // Empty slots are skipped, and the first set that answers true decides. In
    // BuiltinShaderKeywords, indices 5 to 7 are "SHADOWS_OFF", "SHADOWS_DEPTH" and
    // "SHADOWS_SCREEN".
    for (const ShaderProgramSet* set : stageSets)
        if (set != nullptr && set->UsesKeywords5To7())
            return true;
    return false;
}

// Rebuilds the list of properties that drive the render state and appends the new ones to used
// without repeats. Built-in properties are left out.
void ShaderPassRuntime::CollectStateProperties(const PropertySheet* defaults, std::vector<ShaderPropertyId>& used)
{
    stateProperties.clear();
    stateFromProperties = 0;
    state.ForEachValue([&](const ShaderStateValue& value) {
        const ShaderPropertyId id = value.property;
        if (id == NoShaderPropertyId || IsBuiltinShaderPropertyId(id))
            return;
        if (std::find(stateProperties.begin(), stateProperties.end(), id) == stateProperties.end())
            stateProperties.push_back(id);
        // One property without a float default is enough to set the flag, and null defaults count
        // as having none. BindPass then resolves the state on every bind instead of using a
        // prepared record.
        if (defaults == nullptr || defaults->Find(PropertyKind::Float, id) < 0)
            stateFromProperties = 1;
    });
    for (ShaderPropertyId id : stateProperties)
        if (std::find(used.begin(), used.end(), id) == used.end())
            used.push_back(id);
}

bool ShaderPassRuntime::PrepareRenderState(int32_t key, const PropertySheet* material, const PropertySheet* global)
{
    GraphicsDevice* device = CurrentDevice();
    if (device == nullptr)
        return false;
    // The leading :: is needed, because the member of the same name would otherwise hide the free
    // function.
    return ::PrepareRenderState(preparedStates, state, key, *device, Sources(material, global, device));
}

const PreparedRenderState* ShaderPassRuntime::GetRenderStateFor(int32_t key, const PropertySheet* material,
                                                               const PropertySheet* global)
{
    // Prepares the key only while nothing at all is prepared. Once the array has an entry it is
    // searched as it stands, and BindPass handles a null result.
    if (preparedStates.Size() == 0)
        PrepareRenderState(key, material, global);
    return FindPreparedRenderState(preparedStates, key);
}

namespace {

// Each program with its values, looked up now (through this thread's plans of the programs over
// the sheets' layouts).
void SetProgramsAndValues(GraphicsDevice& device, const ShaderPassPrograms& programs, const PropertySheet* material,
                          const PropertySheet* global)
{
    DynamicArray<uint8_t> values(Label68);
    for (ShaderProgram* program : programs.programs) {
        if (program == nullptr)
            continue;
        device.ApplyShaderParameters(program->GetDeviceProgram(), &program->GetParameters(), nullptr);
        // The array is emptied but reused for each program, so every stage sends only its own
        // values.
        values.Resize(0);
        if (WriteParameterValuesPlanned(program->GetParameters(), material, global, &device.GetBuiltinValuesForDraw(),
                                        values))
            device.ApplyShaderParameterBuffer(values.Data(), values.Size(), nullptr);
    }
}

}  // namespace

// Appends the values of all programs to one buffer in slot order. On the first failure it returns
// false and the buffer may hold part of the values, so the caller has to discard it.
bool PrepareValueBuffer(const ShaderPassPrograms& programs, const PropertyLookup& lookup,
                        DynamicArray<uint8_t>& buffer)
{
    buffer.Resize(0);
    for (const ShaderProgram* program : programs.programs)
        if (program != nullptr && !WriteParameterValues(program->GetParameters(), lookup, buffer, 0, nullptr, nullptr))
            return false;
    return true;
}

void SetProgramsWithValueBuffer(GraphicsDevice& device, const ShaderPassPrograms& programs,
                                const PropertyLookup& lookup)
{
    // Empty stages stay null, so the position in both arrays is always the stage slot.
    const GpuProgram* devicePrograms[ShaderStageSlotCount] = {};
    const void* parameters[ShaderStageSlotCount] = {};
    for (int32_t slot = 0; slot < ShaderStageSlotCount; ++slot) {
        if (const ShaderProgram* program = programs.programs[slot]) {
            devicePrograms[slot] = program->GetDeviceProgram();
            parameters[slot] = &program->GetParameters();
        }
    }
    DynamicArray<uint8_t> values(Label68);
    // An incomplete buffer is dropped whole; the programs are then still set, with no values.
    if (!PrepareValueBuffer(programs, lookup, values))
        values.Resize(0);
    device.SetPassProgramsWithValues(devicePrograms, parameters, values.Data(), values.Size());
}

// Hashes the pass identity, the keywords and the parameter values of the selected programs. The
// identity keeps two passes with equal values apart. Equal hashes suggest equal parameters but do
// not prove it, since the result has only 32 bits.
uint32_t ShaderPassRuntime::ComputeParameterHash(const ShaderKeywordSet& keywords, const PropertySheet* material,
                                                 const GlobalShaderProperties* globals)
{
    DynamicArray<uint8_t> bytes(Label68);
    bytes.Resize(sizeof(identity) + sizeof(keywords.words));
    std::memcpy(bytes.Data(), &identity, sizeof(identity));
    std::memcpy(bytes.Data() + sizeof(identity), keywords.words, sizeof(keywords.words));
    const PropertySheet* sheets[2] = {material, GlobalSheet(globals)};
    // The sheets alone: the device's built-ins change with every draw and are not the caller's.
    const PropertyLookup lookup(sheets, 2, nullptr);
    for (ShaderProgramSet* set : stageSets) {
        if (set == nullptr)
            continue;
        // No status is requested here, so a failed program is neither marked nor retried; a null
        // program adds nothing to the hash.
        const ShaderProgram* program = set->GetProgram(keywords, nullptr, nullptr);
        if (program != nullptr)
            WriteParameterValues(program->GetParameters(), lookup, bytes, 0, nullptr, nullptr);
    }
    return MurmurHash2A(bytes.Data(), bytes.Size(), ParameterHashSeed);
}

// Returns true only for a normal pass that ends up with a vertex program, and only then is
// vertexInput written. False does not mean that nothing happened: a grab pass has published its
// texture, and a normal pass has already set its programs and state.
bool ShaderParameters::BindPass(GraphicsDevice& device, ShaderPassRuntime& pass, int32_t key,
                                const PropertySheet* materialSheet, const GlobalShaderProperties* globals,
                                const Shader* shader, ShaderPassPrograms* out, ShaderPassVertexInput* vertexInput,
                                GrabTextureCache* grabCache)
{
    device.BeforePassBind();
    if (pass.kind == ShaderPassRuntime::KindGrab) {
        // The one pass kind that writes the globals: its texture is published in their sheet for
        // the passes after it. The process's globals are never const objects.
        auto* target = const_cast<GlobalShaderProperties*>(globals);
        if (target == nullptr)
            target = GlobalShaderProperties::Get();
        if (grabCache != nullptr)
            grabCache->Apply(pass.grabProperty, target);
        else
            GrabIntoGlobalTexture(pass.grabProperty, target);
    }
    if (pass.kind != ShaderPassRuntime::KindNormal) {
        if (out != nullptr)
            *out = ShaderPassPrograms{};
        return false;
    }
    ShaderPassPrograms programs;
    // The result is not needed here, because after a failure programs already holds the default
    // pass's programs and binding goes on with them.
    pass.SelectPrograms(shader, globals, programs);
    if (out != nullptr)
        *out = programs;

    const PropertySheet* global = GlobalSheet(globals);
    const PropertySheet* sheets[2] = {materialSheet, global};
    const PropertyLookup lookup(sheets, 2, &device.GetBuiltinValuesForDraw());
    // A recording device receives programs and values together in one call. Otherwise each program
    // and its values are applied directly, stage by stage.
    if (device.RecordsCommands())
        SetProgramsWithValueBuffer(device, programs, lookup);
    else
        SetProgramsAndValues(device, programs, materialSheet, global);

    const ValueLookupSources sources = Sources(materialSheet, global, &device);
    PreparedRenderState resolved;
    const PreparedRenderState* record = nullptr;
    if (pass.stateFromProperties != 0) {
        // The record points at this local object, so it is valid only until the function returns.
        resolved = CreateRenderStates(pass.state, device, sources);
        record = &resolved;
    } else {
        record = pass.GetRenderStateFor(key, materialSheet, global);
    }
    // The conversion to int32_t below cuts off the fraction, so a property value of 2.9 gives the
    // stencil reference 2.
    const float reference =
        ResolveStateFloat(sources, pass.stencilReference.value, pass.stencilReference.property);
    if (record != nullptr) {
        ApplyPassRenderState(device, *record, globals, int32_t(reference));
    } else {
        // Nothing could be prepared: the device's own default states.
        ApplyPassRenderState(device, PreparedRenderState{}, globals, int32_t(reference));
    }

    const ShaderProgram* vertex = programs.programs[VertexStageSlot];
    if (vertex == nullptr)
        return false;
    if (vertexInput != nullptr)
        *vertexInput = ShaderPassVertexInput{vertex->GetChannelMask(), vertex->GetChannelTargets()};
    return true;
}
