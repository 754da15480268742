// Engine.Core.LODGroup: a group's levels, reference point, size and fading for scripts, and the
// manager's global cross-fade time. The script's level record holds a managed array of
// renderers, so the engine reads and writes it in place: its layout is taken from the C#
// struct's and checked against the runtime's field offsets whenever the core assembly loads.
#include <cstddef>
#include <cstring>
#include <cstdint>

#include "core/log/report.h"
#include "objects/object_ref.h"
#include "platform/script_runtime/script_object_layout.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/lod_group_manager.h"
#include "render/renderers/renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"

namespace {

// Engine.Core.LOD as a managed array element holds it.
struct ScriptLodLevel {
    float screenRelativeTransitionHeight;
    float fadeTransitionWidth;
    ScriptArrayPtr renderers;
};
static_assert(sizeof(ScriptLodLevel) == 16 && offsetof(ScriptLodLevel, renderers) == 8,
              "Engine.Core.LOD is two floats and an array reference");

constexpr const char* LevelClassName = "LOD";
constexpr const char* LevelRenderersField = "renderers";
constexpr uint32_t MaximumLevels = 8;

// The level struct of the loaded core assembly when its layout is the engine's; null when it
// is missing or laid out otherwise: a field added or reordered on one side only would have the
// engine write references where the runtime keeps floats. Looked up at each use, so no class
// pointer outlives a reload.
ScriptClassPtr SoundLevelClass(bool& missing)
{
    ScriptClassPtr klass =
        ScriptCore::FindClass(ScriptCore::CoreAssemblyName, RenderBindings::Namespace, LevelClassName);
    missing = klass == nullptr;
    if (klass == nullptr)
        return nullptr;
    ScriptFieldPtr renderers = ScriptClass::FieldByName(klass, LevelRenderersField);
    const uint32_t header = GetScriptObjectLayout().objectHeaderSize;
    if (renderers == nullptr || ScriptField::Offset(renderers) != header + offsetof(ScriptLodLevel, renderers) ||
        ScriptClass::ArrayElementSize(klass) != static_cast<int32_t>(sizeof(ScriptLodLevel)))
        return nullptr;
    return klass;
}

// Run after every load of the assemblies: a core assembly without the struct simply offers no
// levels, one with a struct of another layout is reported.
void CheckLevelClassOnLoad()
{
    bool missing = false;
    if (SoundLevelClass(missing) == nullptr && !missing)
        ReportAt("The script struct Engine.Core.LOD is not laid out as the engine reads it (two floats, then the "
                 "renderer array at byte 8 of 16); level-of-detail levels cannot be passed",
                 ReportMode::Error);
}

ScriptClassPtr LevelClassOrRaise()
{
    bool missing = false;
    ScriptClassPtr klass = SoundLevelClass(missing);
    if (klass == nullptr)
        ScriptException::ThrowD("The script struct %s.%s of %s is %s", RenderBindings::Namespace, LevelClassName,
                                ScriptCore::CoreAssemblyName,
                                missing ? "missing" : "not laid out as the engine reads it");
    return klass;
}

float ClampToUnit(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

LodGroup& GroupOf(ScriptObjectPtr self) { return Binding::ThisOrThrow<LodGroup>(self); }

float GetCrossFadeTime()
{
    const LodGroupManager* manager = LodGroupManager::Get();
    return manager != nullptr ? manager->GetCrossFadeDuration() : LodGroupManager::DefaultCrossFadeDuration;
}

void SetCrossFadeTime(float seconds)
{
    if (!(seconds > 0.0f))
        ScriptException::ThrowC("The cross-fade time must be positive (%g given)", static_cast<double>(seconds));
    if (LodGroupManager* manager = LodGroupManager::Get())
        manager->SetCrossFadeDuration(seconds);
}

void GetLocalReferencePoint(ScriptObjectPtr self, Vector3f* out) { *out = GroupOf(self).GetLocalReferencePoint(); }
void SetLocalReferencePoint(ScriptObjectPtr self, const Vector3f* point)
{
    GroupOf(self).SetLocalReferencePoint(*point);
}
void SetSize(ScriptObjectPtr self, float size) { GroupOf(self).SetSize(size); }
int32_t GetLodCount(ScriptObjectPtr self) { return static_cast<int32_t>(GroupOf(self).GetLodCount()); }
void SetFadeMode(ScriptObjectPtr self, int32_t mode) { GroupOf(self).SetFadeMode(mode); }
void SetAnimateCrossFading(ScriptObjectPtr self, int32_t value)
{
    GroupOf(self).SetAnimateCrossFading(Binding::ToBool(value));
}
void RecalculateBounds(ScriptObjectPtr self) { GroupOf(self).RecalculateBounds(); }
void ForceLod(ScriptObjectPtr self, int32_t level) { GroupOf(self).ForceLod(level); }

// Empty slots read as null; the others as the wrapper of the renderer, loaded when needed.
ScriptArrayPtr GetLods(ScriptObjectPtr self)
{
    const LodGroup& group = GroupOf(self);
    ScriptClassPtr klass = LevelClassOrRaise();
    ScriptClassPtr rendererClass = ScriptCore::Get()->ScriptClassOfNative(Renderer::typeRecord);
    if (rendererClass == nullptr)
        ScriptException::ThrowD("The core assembly has no script class of the renderers");
    const uint32_t referenceSize = GetScriptObjectLayout().referenceElementSize;
    const uint32_t count = group.GetLodCount();
    ScriptArrayPtr levels = ScriptArray::New(klass, static_cast<int32_t>(sizeof(ScriptLodLevel)), count);
    for (uint32_t index = 0; index < count && levels != nullptr; ++index) {
        const LodEntry& entry = group.GetLod(index);
        ScriptArrayPtr renderers =
            ScriptArray::New(rendererClass, static_cast<int32_t>(referenceSize), entry.renderers.size());
        for (size_t slot = 0; slot < entry.renderers.size() && renderers != nullptr; ++slot) {
            const int32_t id = entry.renderers[slot].renderer.instanceId;
            if (id != 0)
                ScriptArray::SetRef(renderers, slot, Binding::WrapperOf(ObjectRef::FindOrLoad(id)));
        }
        // The renderer array is held on this stack until the copy has put it in place.
        const ScriptLodLevel level{entry.screenRelativeHeight, entry.fadeTransitionWidth, renderers};
        ScriptArray::CopyValues(levels, index, &level, 1);
    }
    return levels;
}

// The levels are checked before the receiver, so a script learns of bad heights even on a
// destroyed group; the group changes only when every level has passed.
void SetLods(ScriptObjectPtr self, ScriptArrayPtr levels)
{
    uint32_t count = levels != nullptr ? ScriptArray::Length(levels) : 0;
    if (count > MaximumLevels) {
        ReportAt("SetLods: a LOD group has at most 8 levels; the levels past the 8th are ignored",
                 ReportMode::Warning);
        count = MaximumLevels;
    }
    if (count != 0)
        LevelClassOrRaise();
    LodEntryList entries(count);
    for (uint32_t index = 0; index < count; ++index) {
        ScriptLodLevel level;
        std::memcpy(&level, ScriptArray::ElementAddress(levels, index, sizeof(ScriptLodLevel)), sizeof(level));
        LodEntry& entry = entries[index];
        entry.screenRelativeHeight = ClampToUnit(level.screenRelativeTransitionHeight);
        if (index > 0 && !(entry.screenRelativeHeight < entries[index - 1].screenRelativeHeight)) {
            ReportAt("SetLods: the screen-relative heights of the LOD levels must be in descending order",
                     ReportMode::Error);
            return;
        }
        entry.fadeTransitionWidth = ClampToUnit(level.fadeTransitionWidth);
        const uint32_t rendererCount = level.renderers != nullptr ? ScriptArray::Length(level.renderers) : 0;
        entry.renderers.resize(rendererCount);
        for (uint32_t slot = 0; slot < rendererCount; ++slot)
            entry.renderers[slot].renderer.instanceId =
                ScriptWrapper::InstanceId(ScriptArray::GetRef(level.renderers, slot));
    }
    LodGroup& group = GroupOf(self);
    group.SetLods(entries.data(), count);
    group.RecalculateBounds();
}

#define LOD_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.LODGroup::" name)

const NativeCallBinding Entries[] = {
    LOD_ENTRY("GetCrossFadeTime", GetCrossFadeTime),
    LOD_ENTRY("SetCrossFadeTime", SetCrossFadeTime),
    LOD_ENTRY("GetLocalReferencePoint", GetLocalReferencePoint),
    LOD_ENTRY("SetLocalReferencePoint", SetLocalReferencePoint),
    LOD_ENTRY("SetSize", SetSize),
    LOD_ENTRY("GetLodCount", GetLodCount),
    LOD_ENTRY("SetFadeMode", SetFadeMode),
    LOD_ENTRY("SetAnimateCrossFading", SetAnimateCrossFading),
    LOD_ENTRY("RecalculateBounds", RecalculateBounds),
    LOD_ENTRY("ForceLod", ForceLod),
    LOD_ENTRY("GetLods", GetLods),
    LOD_ENTRY("SetLods", SetLods),
    NativeCallBinding::EndMark(),
};

#undef LOD_ENTRY

}  // namespace

std::span<const NativeCallBinding> RenderBindings::LodGroupEntries()
{
    // The level struct's check joins the class caches' build list once, so that it runs at
    // every load of the core assembly from the first start on.
    static const bool registered = [] {
        ScriptClassCache::BuildList().Register(&CheckLevelClassOnLoad);
        return true;
    }();
    (void)registered;
    return Entries;
}
