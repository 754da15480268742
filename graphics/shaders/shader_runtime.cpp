/*
 * Turns a shader description into a runtime: passes grouped into sub-shaders, default property
 * values, and the choice of which sub-shader serves which rendering slot. Creation gathers the
 * shader's own sub-shaders, then clones of the fallback's, then drops those the device cannot
 * draw. ChooseSubShaders works from the slot masks and the LOD limit, so it has to run again when
 * the sub-shader list or the limit changes. Passes are reference-counted and may be shared between
 * sub-shaders, with one reference held for each entry in a pass list. Other shaders are reached
 * only through the function pointers of the services object.
 */
#include "graphics/shaders/shader_runtime.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/report.h"
#include "core/text/string_utilities.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_id.h"

// Paired by index with QueueBases, so both arrays must keep the same order. The names are upper
// case because QueueFromText folds its input to upper case before comparing, and none is a prefix
// of another, so a text can match at most one.
const char* const QueueNames[QueueNameCount] = {"BACKGROUND", "GEOMETRY", "ALPHATEST", "TRANSPARENT", "OVERLAY"};
const int32_t QueueBases[QueueNameCount] = {1000, 2000, 2450, 3000, 4000};

namespace {

// The sub-shader tag that says which rendering family the sub-shader is for, and the second of
// its two values (the first is the fixed word True).
constexpr const char* ModeTagName = "RenderingFamily";
constexpr const char* ModeAlternativeWord = "Secondary";
constexpr const char* NoContextName = "<no shader>";

// The word is looked up on the first call rather than during static initialisation, and the index
// is reused afterwards.
int32_t ModeTagIndex()
{
    static const int32_t index = ShaderNameToIndex(ModeTagName);
    return index;
}

int32_t ModeAlternativeIndex()
{
    static const int32_t index = ShaderNameToIndex(ModeAlternativeWord);
    return index;
}

// Returns false when the tags name no queue. When true, outText tells the outcome: cleared if
// outQueue was set, otherwise still holding the text that could not be read, for the caller to
// report.
bool UsedQueueText(const ShaderTagMap& tags, int32_t* outQueue, std::string* outText)
{
    const int32_t value = tags.Find(ShaderTagWord::Order);
    if (value == -1)
        return false;
    *outText = ShaderIndexToName(value);
    if (!QueueFromText(outText->c_str(), outQueue))
        return true;
    outText->clear();
    return true;
}

void ReportQueue(const std::string& text, const Shader* context, int32_t line)
{
    const std::string message = std::string("Shader '") +
                                (context != nullptr ? context->GetName() : NoContextName) +
                                "' names an unknown render queue: " + text;
    Report(message.c_str(), 0, "", line, ReportMode::Error, context != nullptr ? context->GetInstanceId() : 0, 0, 0);
}

// Compares the text of the pass type tag, ignoring case, and does not look at the numeric
// passType.
bool IsTypedPassText(const ShaderPassRuntime& pass)
{
    const int32_t value = pass.tags.Find(ShaderTagWord::PassType);
    return value != -1 && StringCompareNoCase(ShaderIndexToName(value).c_str(), PassTypeNames[TypedPassType]) == 0;
}

// Types outside the table give NoRenderingSlot. Callers test for that value before using the slot
// as a shift count.
int32_t SlotOf(int32_t passType)
{
    return passType >= 0 && passType < PassTypeCount ? PassTypeRenderingSlot[passType] : NoRenderingSlot;
}

}  // namespace

// Reads a queue name with an optional signed offset, in any letter case: "Geometry" gives 2000,
// "Geometry+10" and "geometry 10" give 2010. Spaces may stand before the sign but not after it,
// and text behind the digits is ignored. Null or unknown text returns false and leaves outQueue
// untouched.
bool QueueFromText(const char* text, int32_t* outQueue)
{
    std::string upper = text != nullptr ? text : "";
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    for (int32_t index = 0; index < QueueNameCount; ++index) {
        const size_t length = std::strlen(QueueNames[index]);
        if (upper.compare(0, length, QueueNames[index]) != 0)
            continue;
        if (upper.size() == length) {
            *outQueue = QueueBases[index];
            return true;
        }
        const char* rest = upper.c_str() + length;
        while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == '\f' || *rest == '\v')
            ++rest;
        bool negative = false;
        if (*rest == '+' || *rest == '-')
            negative = *rest++ == '-';
        int64_t value = 0;
        bool digits = false;
        while (*rest >= '0' && *rest <= '9') {
            // Capped at INT32_MAX after each digit, so a digit string of any length cannot
            // overflow the 64-bit value.
            value = std::min<int64_t>(value * 10 + (*rest - '0'), int64_t(INT32_MAX));
            digits = true;
            ++rest;
        }
        // A name followed by something other than a number, such as "GEOMETRYX" or "GEOMETRY+ 5",
        // is rejected rather than read as the bare name.
        if (!digits)
            continue;
        // Added in 64 bits and then clamped: "Background-50" gives 950, while "Overlay+2147483647"
        // stops at INT32_MAX.
        const int64_t queue = int64_t(QueueBases[index]) + (negative ? -value : value);
        *outQueue = int32_t(std::clamp<int64_t>(queue, INT32_MIN, INT32_MAX));
        return true;
    }
    return false;
}

// The caller takes over the reference to the returned sheet; ShaderRuntime releases it in its
// destructor. Null when the sheet cannot be constructed. Converting the names also registers those
// that the property registry does not know yet.
PropertySheet* BuildDefaultPropertySheet(const std::vector<ShaderPropertyDeclaration>& declarations)
{
    PropertySheet* sheet = PropertySheet::Construct(Label20);
    if (sheet == nullptr)
        return nullptr;
    for (const ShaderPropertyDeclaration& declaration : declarations) {
        const ShaderPropertyId id = ShaderPropertyNameToID(declaration.name.c_str());
        // A float or vector that carries the colour flag is stored as a colour too, not only the
        // Colour type.
        const bool colour = declaration.type == ShaderPropertyType::Colour ||
                            (declaration.flags & ShaderPropertyColourFlag) != 0;
        const uint32_t flags = colour ? PropertyFlags::Colour : 0;
        switch (declaration.type) {
        case ShaderPropertyType::Float:
        case ShaderPropertyType::Range:
            sheet->SetFloat(id, declaration.defaultValue[0], flags);
            break;
        case ShaderPropertyType::Texture: {
            const TextureDefaultDescription texture{declaration.defaultTexture.name.c_str(),
                                                    declaration.defaultTexture.dimension};
            sheet->AddTextureProperty(id, &texture);
            break;
        }
        case ShaderPropertyType::Colour:
        case ShaderPropertyType::Vector: {
            const float value[4] = {declaration.defaultValue[0], declaration.defaultValue[1],
                                    declaration.defaultValue[2], declaration.defaultValue[3]};
            sheet->SetVector(id, value, flags);
            break;
        }
        default:
            break;
        }
    }
    return sheet;
}

// One mutable instance shared by all runtimes. Its function pointers may be null, so each use in
// this code tests them first.
ShaderRuntimeServices& GetShaderRuntimeServices()
{
    static ShaderRuntimeServices services;
    return services;
}

// ---- SubShaderRuntime ------------------------------------------------------------------------

SubShaderRuntime::~SubShaderRuntime()
{
    for (ShaderPassRuntime* pass : passes)
        pass->Release();
}

// Takes over the reference the caller holds; no AddRef happens here. passCount has to follow the
// size of passes, since ChooseSubShaders reads it to tell whether a sub-shader has anything to
// draw.
void SubShaderRuntime::AppendPass(ShaderPassRuntime* pass)
{
    passes.push_back(pass);
    ++passCount;
}

// Builds the passes in description order. A normal pass that cannot be created is left out, but a
// UsePass that cannot be resolved fails the whole sub-shader; the passes appended so far are then
// released by its destructor.
std::unique_ptr<SubShaderRuntime> SubShaderRuntime::Create(const SubShaderDescription& description,
                                                           const Shader* shader)
{
    auto subShader = std::make_unique<SubShaderRuntime>();
    subShader->passes.reserve(description.passes.size());
    for (const ShaderPassDescription& pass : description.passes) {
        switch (pass.kind) {
        case ShaderPassKind::Normal:
            if (ShaderPassRuntime* created = ShaderPassRuntime::CreateFromDescription(pass, shader))
                subShader->AppendPass(created);
            break;
        case ShaderPassKind::UsePass: {
            const std::string reference = pass.useName.c_str();
            // The last slash separates shader and pass, because shader names may contain slashes
            // themselves: "Effects/Water/BASE" means pass "BASE" of shader "Effects/Water". A
            // missing slash or an empty shader name is an error.
            const size_t slash = reference.rfind('/');
            if (slash == std::string::npos || slash == 0)
                return nullptr;
            const std::string shaderName = reference.substr(0, slash);
            const CoreString passName(reference.substr(slash + 1).c_str());
            bool found = false;
            const ShaderRuntimeServices& services = GetShaderRuntimeServices();
            const ShaderRuntime* runtime =
                services.FindRuntime != nullptr ? services.FindRuntime(shader, shaderName.c_str(), &found) : nullptr;
            std::vector<ShaderPassRuntime*> used;
            // Only the first sub-shader of the other runtime is searched. Every pass with the name
            // is used, and each arrives with a reference already added for this sub-shader.
            if (runtime != nullptr && !runtime->subShaders.empty())
                runtime->subShaders[0]->FindPassesByName(passName, used);
            if (used.empty())
                return nullptr;
            for (ShaderPassRuntime* usedPass : used)
                subShader->AppendPass(usedPass);
            break;
        }
        case ShaderPassKind::GrabPass:
            subShader->AppendPass(ShaderPassRuntime::CreateGrabPass(pass));
            break;
        default:
            break;
        }
    }
    subShader->tags = ShaderTagMap{};
    subShader->tags.tags = description.tags.tags;
    subShader->lod = description.lod;
    return subShader;
}

// Copies the pass list but shares the passes, adding a reference for each, so the clone can
// outlive the runtime it came from. The slot mask and render queue are not copied; ComputeSlotMask
// derives them.
std::unique_ptr<SubShaderRuntime> SubShaderRuntime::Clone() const
{
    auto clone = std::make_unique<SubShaderRuntime>();
    for (ShaderPassRuntime* pass : passes) {
        pass->AddRef();
        clone->passes.push_back(pass);
    }
    clone->passCount = passCount;
    clone->tags.tags = tags.tags;
    clone->lod = lod;
    clone->typedPassEnabled = typedPassEnabled;
    clone->typedPassIndex = typedPassIndex;
    return clone;
}

// Appends to out without clearing it. Each pass added carries a new reference that the caller must
// release or hand on.
void SubShaderRuntime::FindPassesByName(const CoreString& passName, std::vector<ShaderPassRuntime*>& out) const
{
    for (ShaderPassRuntime* pass : passes) {
        if (pass->name == passName) {
            pass->AddRef();
            out.push_back(pass);
        }
    }
}

// Later passes move down by one, so a loop must not advance after calling this, and a stored
// typedPassIndex may no longer fit.
void SubShaderRuntime::RemovePassAt(size_t index)
{
    passes[index]->Release();
    passes.erase(passes.begin() + std::ptrdiff_t(index));
    --passCount;
}

void SubShaderRuntime::ComputeTypedPassIndex()
{
    typedPassIndex = -1;
    for (size_t index = 0; index < passes.size(); ++index) {
        if (IsTypedPassText(*passes[index])) {
            typedPassIndex = int32_t(index);
            return;
        }
    }
}

// Prunes the pass list while it tests it. A pass the device cannot draw either condemns the whole
// sub-shader or is removed, together with the remaining passes of its type or rendering slot. True
// means that at least one pass is left. An early false can come after some passes were already
// removed.
bool SubShaderRuntime::IsSupported(const char* shaderName)
{
    uint32_t droppedTypes = 0;
    uint32_t droppedSlots = 0;
    bool dropped = false;
    for (size_t index = 0; index < passes.size();) {
        ShaderPassRuntime* pass = passes[index];
        pass->ParseTags();
        if (pass->IsSupported(shaderName)) {
            ++index;
            continue;
        }
        const int32_t typeValue = pass->tags.Find(ShaderTagWord::PassType);
        // A pass without a type tag, or with a type in the undroppable range, cannot be left out,
        // so the sub-shader fails as a whole.
        if (typeValue == -1 ||
            (typeValue >= FirstUndroppablePassTypeValue && typeValue <= LastUndroppablePassTypeValue))
            return false;
        // The type is reduced to 0..31 to keep the shift in range, so types 32 apart share a bit.
        droppedTypes |= 1u << (uint32_t(pass->passType) & 31);
        const int32_t slot = SlotOf(pass->passType);
        if (slot != NoRenderingSlot)
            droppedSlots |= 1u << slot;
        RemovePassAt(index);
        dropped = true;
    }
    if (dropped) {
        // A second sweep is needed because supported passes of a dropped type or slot may stand
        // before the failing one and were already accepted.
        for (size_t index = 0; index < passes.size();) {
            const int32_t type = passes[index]->passType;
            const int32_t slot = SlotOf(type);
            const bool sameSlot = slot != NoRenderingSlot && (droppedSlots & (1u << slot)) != 0;
            if (sameSlot || (droppedTypes & (1u << (uint32_t(type) & 31))) != 0)
                RemovePassAt(index);
            else
                ++index;
        }
        // Removals shift positions, so an index found earlier is searched for again.
        if (typedPassIndex >= 0)
            ComputeTypedPassIndex();
    }
    if (!passes.empty())
        return true;
    LogInfo("Shader support: a sub-shader has no pass this device draws");
    LogInfo("Shader '%s': sub-shader dropped", shaderName != nullptr ? shaderName : "");
    return false;
}

// Recomputes what the choice of a sub-shader rests on: the slots its passes cover, the typed pass
// and the sub-shader's own queue. A queue of -1 means that it names none that can be read.
void SubShaderRuntime::ComputeSlotMask(const Shader* context)
{
    slotMask = 0;
    type5PassFlag = 0;
    hasPrimarySlotPass = 0;
    bool untyped = false;
    for (ShaderPassRuntime* pass : passes) {
        const int32_t type = pass->passType;
        const int32_t slot = SlotOf(type);
        if (slot != NoRenderingSlot)
            slotMask |= 1u << slot;
        // The mask covers slots 0, 2 and 3; slot 1 alone does not count.
        if ((slotMask & 0b1101u) != 0)
            hasPrimarySlotPass = 1;
        if (type == 5) {
            hasType5Pass = 1;
            if (pass->HasFlaggedProgramSet() || pass->tags.Find(ShaderTagWord::InstancedPass) != -1)
                type5PassFlag = 1;
        }
        if (type == 4 && (pass->flags & PassFlagTransientWord) != 0)
            hasFlaggedType4Pass = 1;
        if (type == 0)
            untyped = true;
    }
    // With no slot covered but a pass of type 0 present, the sub-shader serves slots 0 and 2
    // (binary 101).
    if (slotMask == 0 && untyped)
        slotMask = 5;
    ComputeTypedPassIndex();
    if (tags.Find(ShaderTagWord::DisableTypedPass) == ShaderTagWord::True)
        typedPassEnabled = 0;
    renderQueue = -1;
    std::string unreadable;
    int32_t queue = 0;
    if (UsedQueueText(tags, &queue, &unreadable)) {
        if (unreadable.empty())
            renderQueue = queue;
        else
            ReportQueue(unreadable, context, ShaderRuntimeReportLine::SubShaderQueueUnreadable);
    }
}

// ---- ShaderRuntime ---------------------------------------------------------------------------

ShaderRuntime::ShaderRuntime() = default;

ShaderRuntime::~ShaderRuntime()
{
    if (defaultProperties != nullptr)
        defaultProperties->Release();
}

// Returns null when no sub-shader survives. The fallback's sub-shaders go behind the shader's own,
// and since ChooseSubShaders prefers lower indices, they serve a slot only where no earlier
// eligible sub-shader covers it.
std::unique_ptr<ShaderRuntime> ShaderRuntime::Create(const ShaderDescription& description, const Shader* shader)
{
    auto runtime = std::make_unique<ShaderRuntime>();
    // A shader that names itself as fallback is treated as having none, so it is not looked up
    // while it is still being built.
    if (!(description.fallbackName == description.name))
        runtime->fallbackName = description.fallbackName;
    runtime->name = description.name;
    runtime->secondName = description.secondName;
    for (const ShaderDependency& dependency : description.dependencies)
        runtime->dependencies.emplace_back(dependency.name, dependency.shaderName);
    runtime->defaultProperties = BuildDefaultPropertySheet(description.propertyBlock.properties);
    for (const SubShaderDescription& subShader : description.subShaders)
        if (auto created = SubShaderRuntime::Create(subShader, shader))
            runtime->subShaders.push_back(std::move(created));

    const ShaderRuntimeServices& services = GetShaderRuntimeServices();
    if (!runtime->fallbackName.empty()) {
        bool found = false;
        const ShaderRuntime* fallback =
            services.FindRuntime != nullptr ? services.FindRuntime(shader, runtime->fallbackName.c_str(), &found) : nullptr;
        if (fallback != nullptr) {
            for (const auto& subShader : fallback->subShaders)
                runtime->subShaders.push_back(subShader->Clone());
        } else if (found) {
            LogInfo("Shader '%s': fallback '%s' is unusable", runtime->name.c_str(), runtime->fallbackName.c_str());
        } else {
            LogInfo("Shader '%s': fallback '%s' not found", runtime->name.c_str(), runtime->fallbackName.c_str());
        }
    }
    // Dependencies are looked up only to log the ones not found; the result is not kept, and a
    // missing one does not stop creation.
    for (const auto& [dependency, shaderName] : runtime->dependencies) {
        bool found = false;
        if (services.FindRuntime != nullptr)
            services.FindRuntime(shader, shaderName.c_str(), &found);
        if (!found)
            LogInfo("Shader '%s': dependency '%s' names shader '%s', which is not found", runtime->name.c_str(),
                    dependency.c_str(), shaderName.c_str());
    }
    // Dropping comes before the property ids are collected, so the list covers only passes that
    // remain.
    runtime->DropUnsupportedSubShaders();
    std::vector<ShaderPropertyId> used;
    for (const auto& subShader : runtime->subShaders)
        for (ShaderPassRuntime* pass : subShader->passes)
            pass->CollectStateProperties(runtime->defaultProperties, used);
    runtime->usedPropertyIds.assign(used.begin(), used.end());
    if (runtime->subShaders.empty()) {
        if (description.noSubShaderMessage != 1) {
            LogInfo("Shader support: no sub-shader of this shader runs on this device");
            LogInfo("Shader '%s' is not supported", runtime->name.c_str());
        }
        return nullptr;
    }
    return runtime;
}

void ShaderRuntime::RemoveUnsupportedSubShaders(const Shader* context)
{
    bool removed = false;
    // Walks from the back, so erasing an entry does not shift those still to be tested.
    for (size_t index = subShaders.size(); index-- > 0;) {
        if (subShaders[index]->IsSupported(name.c_str()))
            continue;
        // Moved aside instead of destroyed: the sub-shader stays owned by the runtime, and its
        // passes keep their references, until unsupportedSubShaders is cleared.
        unsupportedSubShaders.push_back(std::move(subShaders[index]));
        subShaders.erase(subShaders.begin() + std::ptrdiff_t(index));
        removed = true;
    }
    // The chosen indices name positions of the list: choose again so they name the current one.
    if (removed)
        ChooseSubShaders(context);
}

// Used during creation, where the removed sub-shaders can be freed at once. The null context makes
// a queue report name no shader and carry instance id 0.
void ShaderRuntime::DropUnsupportedSubShaders()
{
    RemoveUnsupportedSubShaders(nullptr);
    unsupportedSubShaders.clear();
}

// Refreshes every sub-shader, then picks the first eligible one for each slot and the first
// eligible one overall as the active one. Queue, exclusion and mode values are taken from the
// active sub-shader's tags.
void ShaderRuntime::ChooseSubShaders(const Shader* context)
{
    hasPrimarySlotPass = 0;
    for (const auto& subShader : subShaders) {
        subShader->ComputeSlotMask(context);
        hasPrimarySlotPass |= subShader->hasPrimarySlotPass;
    }
    const ShaderRuntimeServices& services = GetShaderRuntimeServices();
    // The runtime's own limit wins, -1 defers to the global one, and without that service there is
    // no limit. With a limit of 300 and sub-shaders of LOD 600, 300 and 100, the first is passed
    // over and index 1 becomes active.
    const int32_t limit = maximumLOD != -1                           ? maximumLOD
                          : services.GetGlobalMaximumLOD != nullptr ? services.GetGlobalMaximumLOD()
                                                                    : INT32_MAX;
    const auto eligible = [&](const SubShaderRuntime& subShader) {
        return subShader.passCount > 0 && subShader.lod <= limit;
    };
    activeSubShader = -1;
    for (int32_t slot = 0; slot < RenderingSlotCount; ++slot) {
        slotSubShader[slot] = -1;
        for (size_t index = 0; index < subShaders.size(); ++index) {
            if (!eligible(*subShaders[index]))
                continue;
            if (activeSubShader == -1)
                activeSubShader = int32_t(index);
            if ((subShaders[index]->slotMask & (1u << slot)) != 0) {
                slotSubShader[slot] = int32_t(index);
                break;
            }
        }
    }
    // A slot loses its sub-shader when a lower slot chose one nearer the front of the list. If
    // slot 0 took sub-shader 0 and slot 2 took sub-shader 1, slot 2 goes back to -1; the other way
    // round both stay. Slot 1 is never cleared, but its choice still counts against higher slots.
    for (int32_t slot = 0; slot < RenderingSlotCount; ++slot) {
        if (slot == 1 || slotSubShader[slot] == -1)
            continue;
        for (int32_t earlier = 0; earlier < slot; ++earlier) {
            if (slotSubShader[earlier] != -1 && slotSubShader[earlier] < slotSubShader[slot]) {
                slotSubShader[slot] = -1;
                break;
            }
        }
    }
    // With nothing eligible, index 0 is stored even if that sub-shader exceeds the limit.
    if (activeSubShader == -1)
        activeSubShader = 0;

    // Defaults are set before the early return, so values from a previous choice do not linger
    // when there is no active sub-shader.
    renderQueue = DefaultRenderQueue;
    exclusionTagSet = 0;
    modeTagValue = 0;
    const SubShaderRuntime* active = GetActiveSubShader();
    if (active == nullptr)
        return;
    std::string unreadable;
    int32_t queue = 0;
    if (UsedQueueText(active->tags, &queue, &unreadable)) {
        if (unreadable.empty())
            renderQueue = queue;
        else
            ReportQueue(unreadable, context, ShaderRuntimeReportLine::ActiveQueueUnreadable);
    }
    exclusionTagSet = active->tags.Find(ShaderTagWord::ExcludeFromBake) == ShaderTagWord::True ? 1 : 0;
    const int32_t mode = active->tags.Find(ModeTagIndex());
    // 1 stands for the word True, 2 for the alternative word, and 0 for any other value or a
    // missing tag.
    if (mode != -1)
        modeTagValue = mode == ShaderTagWord::True ? 1 : mode == ModeAlternativeIndex() ? 2 : 0;
}

// A value of -1 hands the limit back to the global one. Setting the current value again does
// nothing, so it does not pick up a changed global limit.
void ShaderRuntime::SetMaximumLOD(const Shader* context, int32_t value)
{
    if (value == maximumLOD)
        return;
    maximumLOD = value;
    ChooseSubShaders(context);
}

// Without activeOnly the first sub-shader in list order that has the tag answers, even if it is
// not eligible for drawing. -1 means not found.
int32_t ShaderRuntime::GetTag(int32_t tagName, bool activeOnly) const
{
    if (activeOnly) {
        const SubShaderRuntime* active = GetActiveSubShader();
        return active != nullptr ? active->tags.Find(tagName) : -1;
    }
    for (const auto& subShader : subShaders) {
        const int32_t value = subShader->tags.Find(tagName);
        if (value != -1)
            return value;
    }
    return -1;
}

// An index out of range, or a sub-shader without a readable queue of its own, gets the queue of
// the whole shader.
int32_t ShaderRuntime::GetSubShaderRenderQueue(int32_t index) const
{
    if (index < 0 || size_t(index) >= subShaders.size() || subShaders[size_t(index)]->renderQueue == -1)
        return renderQueue;
    return subShaders[size_t(index)]->renderQueue;
}

const char* ShaderRuntime::GetDependencyShaderName(const char* dependency) const
{
    // The name bound here is the dependency's and hides the runtime's own name. The first match
    // wins, and the returned text belongs to the dependency list, so it must not be used after the
    // runtime is gone.
    for (const auto& [name, shaderName] : dependencies)
        if (name == dependency)
            return shaderName.c_str();
    return nullptr;
}

int32_t ShaderRuntime::FindSubShaderWithTag(int32_t tagName, int32_t tagValue) const
{
    // Find gives -1 for a missing tag, so passing -1 as tagValue finds the first sub-shader that
    // lacks it.
    for (size_t index = 0; index < subShaders.size(); ++index)
        if (subShaders[index]->tags.Find(tagName) == tagValue)
            return int32_t(index);
    return -1;
}
