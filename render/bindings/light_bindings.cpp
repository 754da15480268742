// The light component's calls. Getters read the light's current block without copying it;
// setters without a light operation of their own copy a shared block first (UnshareData), so
// render jobs holding the old block keep what they took.

#include <cmath>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/texture/texture.h"
#include "render/bindings/command_buffer_wrappers.h"
#include "render/bindings/render_bindings.h"
#include "render/bindings/render_script_classes.h"
#include "render/command_buffer.h"
#include "render/lighting/light.h"
#include "render/lighting/light_list.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_core.h"

namespace {

using Binding::ThisOrThrow;

// The value GetFixedValue answers: the engine has no setting behind it.
constexpr float FixedScriptValue = 0.0f;
// GetUnitValue answers this constant to scripts; like FixedScriptValue it belongs to no light, so
// neither call takes a receiver.
constexpr float UnitScriptValue = 1.0f;
// The Largest and Smallest bounds here are inclusive: CheckRange accepts the bound itself, so
// shadow types 0, 1 and 2 pass and 3 raises.
constexpr int32_t LargestShadowType = 2;
// The smallest resolution is also what GetShadowResolution answers for a light without a block, so
// a value read there can be handed back to the setter without raising.
constexpr int32_t SmallestShadowResolution = -1;
constexpr int32_t LargestShadowResolution = 3;
constexpr int32_t LargestRenderMode = 2;
// Each light block has this many command-buffer events.
constexpr int32_t EventCount = LightSharedData::CommandBufferEventCount;

// Every call on a light instance reaches its receiver through here, directly or by way of Read and
// Write, so a bad receiver raises before any light data is touched.
Light& LightOf(ScriptObjectPtr self) { return ThisOrThrow<Light>(self); }

// A field of the light's current block; the fresh block's value for a light without one.
template <class T, class Reader>
T Read(ScriptObjectPtr self, T fallback, Reader read)
{
    // T is deduced from the fallback alone, and the reader's result is converted to it. That is
    // why callers cast enum fallbacks to int32_t: the fallback's type decides what the script call
    // returns.
    const LightSharedData* data = LightOf(self).GetSharedData();
    // The reader runs only on a block that exists, so the lambdas passed in can use their argument
    // without a null test.
    return data != nullptr ? read(*data) : fallback;
}

// The light's own block to write, or nothing (no block, or the copy was refused).
template <class Writer>
void Write(ScriptObjectPtr self, Writer write)
{
    // The pointer must come from UnshareData, not GetSharedData: writing through the shared block
    // would change it under its other holders. When it is null the writer never runs, so the
    // setter returns without storing or raising.
    if (LightSharedData* data = LightOf(self).UnshareData())
        write(*data);
}

// Callers store the value right after this returns, so they depend on the throw not coming back. A
// mode of 3 given to SetRenderMode raises "3 is not a valid light render mode (0 to 2)".
void CheckRange(int32_t value, int32_t smallest, int32_t largest, const char* what)
{
    // Both ends are allowed, unlike the event check below, whose upper limit is a count.
    if (value < smallest || value > largest)
        ScriptException::ThrowC("%d is not a valid %s (%d to %d)", value, what, smallest, largest);
}

// The four event lists exist on every block; an index outside them is refused before anything.
void CheckEvent(int32_t event)
{
    // The limit is exclusive because event indexes a list: an event equal to EventCount is one
    // past the last list and is refused, and the message therefore names EventCount - 1 as the
    // highest.
    if (event < 0 || event >= EventCount)
        ScriptException::ThrowA("The light event %d is out of range (0 to %d)", event, EventCount - 1);
}

// ---- Settings ---------------------------------------------------------------------------------

int32_t GetLightType(ScriptObjectPtr self)
{
    // The cast makes T an int32_t, the type the script call returns; without it Read would deduce
    // the enum itself.
    return Read(self, int32_t(LightType::Point), [](const LightSharedData& d) { return d.type; });
}
// The type goes to the light's own operation rather than through Write, so whatever the light does
// on a change of type stays in one place; no range is checked here.
void SetLightType(ScriptObjectPtr self, int32_t type) { LightOf(self).SetType(type); }

// Structures are returned through an out pointer, here and in GetInterpolatedProbe alike; a light
// without a block answers opaque white.
void GetColor(ScriptObjectPtr self, ColorRGBAf* out)
{
    *out = Read(self, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), [](const LightSharedData& d) { return d.color; });
}
void SetColor(ScriptObjectPtr self, const ColorRGBAf* color) { LightOf(self).SetColor(*color); }

float GetIntensity(ScriptObjectPtr self)
{
    return Read(self, 1.0f, [](const LightSharedData& d) { return d.intensity; });
}
void SetIntensity(ScriptObjectPtr self, float value) { LightOf(self).SetIntensity(value); }
// This field sits on the light itself, not in its shared block, so it is assigned directly and
// needs no unsharing.
void SetAuxiliaryScale(ScriptObjectPtr self, float value) { LightOf(self).auxiliaryScale = value; }

int32_t GetShadowType(ScriptObjectPtr self)
{
    return Read(self, 0, [](const LightSharedData& d) { return d.shadows.shadowType; });
}
void SetShadowType(ScriptObjectPtr self, int32_t type)
{
    // The range check comes before the receiver is looked at, so an invalid type raises the range
    // error even on a bad receiver. SetShadowResolution and SetRenderMode keep the same order.
    CheckRange(type, 0, LargestShadowType, "shadow type");
    LightOf(self).SetShadowType(type);
}

float GetShadowStrength(ScriptObjectPtr self)
{
    return Read(self, 1.0f, [](const LightSharedData& d) { return d.shadows.strength; });
}
void SetShadowStrength(ScriptObjectPtr self, float value)
{
    // NaN has to be tested first: both comparisons are false for it, so it would otherwise fall
    // through and be stored. It becomes 1, while -0.5 becomes 0, 1.5 becomes 1 and 0.3 stays as
    // given.
    const float clamped = std::isnan(value) ? 1.0f : value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    // A NaN differs from every value, itself included: it is always reported.
    if (!(clamped == value))
        ReportAt(FormatString("Shadow strength %g is clamped to the range 0 to 1", value).c_str(), ReportMode::Warning,
                 ScriptWrapper::InstanceId(self));
    // The clamped value is stored even after a warning: an out-of-range strength is corrected and
    // reported, not refused, unlike an out-of-range shadow type.
    Write(self, [clamped](LightSharedData& d) { d.shadows.strength = clamped; });
}

int32_t GetShadowResolution(ScriptObjectPtr self)
{
    return Read(self, -1, [](const LightSharedData& d) { return d.shadows.resolution; });
}
void SetShadowResolution(ScriptObjectPtr self, int32_t value)
{
    // A resolution of -1 is accepted and -2 raises, so the test must not be narrowed to start at
    // zero.
    CheckRange(value, SmallestShadowResolution, LargestShadowResolution, "shadow resolution");
    Write(self, [value](LightSharedData& d) { d.shadows.resolution = value; });
}

int32_t GetCustomShadowResolution(ScriptObjectPtr self)
{
    return Read(self, -1, [](const LightSharedData& d) { return d.shadows.customResolution; });
}
// The custom resolution is stored exactly as given, with no range check or report; the same holds
// for the bias, normal bias and near plane setters below.
void SetCustomShadowResolution(ScriptObjectPtr self, int32_t value)
{
    Write(self, [value](LightSharedData& d) { d.shadows.customResolution = value; });
}

float GetShadowBias(ScriptObjectPtr self)
{
    // The fallback comes from the shared light constants, not a literal, so that a light without a
    // block keeps answering the engine's default if that constant changes.
    return Read(self, LightConstants::DefaultShadowBias, [](const LightSharedData& d) { return d.shadows.bias; });
}
void SetShadowBias(ScriptObjectPtr self, float value)
{
    Write(self, [value](LightSharedData& d) { d.shadows.bias = value; });
}

float GetShadowNormalBias(ScriptObjectPtr self)
{
    return Read(self, LightConstants::DefaultShadowNormalBias,
                [](const LightSharedData& d) { return d.shadows.normalBias; });
}
void SetShadowNormalBias(ScriptObjectPtr self, float value)
{
    Write(self, [value](LightSharedData& d) { d.shadows.normalBias = value; });
}

float GetShadowNearPlane(ScriptObjectPtr self)
{
    return Read(self, LightConstants::DefaultShadowNearPlane,
                [](const LightSharedData& d) { return d.shadows.nearPlane; });
}
void SetShadowNearPlane(ScriptObjectPtr self, float value)
{
    Write(self, [value](LightSharedData& d) { d.shadows.nearPlane = value; });
}

// An area light's reach is computed from its intensity and size, not stored.
float GetRange(ScriptObjectPtr self) { return LightOf(self).GetEffectiveRange(); }
// This sets the light's range through its own operation, but GetRange reads the effective range;
// for an area light the value read back therefore need not be the one set here.
void SetRange(ScriptObjectPtr self, float value) { LightOf(self).SetRange(value); }

float GetSpotAngle(ScriptObjectPtr self)
{
    return Read(self, LightConstants::DefaultSpotAngle, [](const LightSharedData& d) { return d.spotAngle; });
}
void SetSpotAngle(ScriptObjectPtr self, float value) { LightOf(self).SetSpotAngle(value); }

float GetCookieSize(ScriptObjectPtr self)
{
    // A light without a block answers the default range constant here, so changing DefaultRange
    // changes this answer too.
    return Read(self, LightConstants::DefaultRange, [](const LightSharedData& d) { return d.cookieSize; });
}
void SetCookieSize(ScriptObjectPtr self, float value) { LightOf(self).SetCookieSize(value); }

ScriptObjectPtr GetCookie(ScriptObjectPtr self)
{
    const LightSharedData* data = LightOf(self).GetSharedData();
    // The block keeps a reference that must be dereferenced to reach the texture, so Read is not
    // used: the wrapper is made from the result, and a light without a block answers null.
    return data != nullptr ? Binding::WrapperOf(data->cookie.Dereference()) : nullptr;
}
void SetCookie(ScriptObjectPtr self, ScriptObjectPtr texture)
{
    LightOf(self).SetCookie(Binding::ObjectOrNull<Texture>(texture));
}

// The flare is asked of the light, not of its shared block, so no fallback for a missing block is
// needed here.
ScriptObjectPtr GetFlare(ScriptObjectPtr self) { return Binding::WrapperOf(LightOf(self).GetFlare()); }
void SetFlare(ScriptObjectPtr self, ScriptObjectPtr flare)
{
    // Unlike the cookie, which is converted as a Texture, the flare is passed on as a plain native
    // object with no class named at this point.
    LightOf(self).SetFlare(ScriptWrapper::NativeObjectOf(flare));
}

int32_t GetRenderMode(ScriptObjectPtr self)
{
    return Read(self, int32_t(LightRenderMode::Automatic), [](const LightSharedData& d) { return d.renderMode; });
}
void SetRenderMode(ScriptObjectPtr self, int32_t mode)
{
    CheckRange(mode, 0, LargestRenderMode, "light render mode");
    Write(self, [mode](LightSharedData& d) { d.renderMode = mode; });
}

// Only a baked index of 0 or more is a result; -1 and -2 are the flags older light data kept.
bool GetHasBakeResult(ScriptObjectPtr self)
{
    // The comparison must stay at zero or more: testing for "not -1" would count the flag -2 as a
    // baked result.
    return Read(self, false, [](const LightSharedData& d) { return d.bakeResultIndex >= 0; });
}
void SetHasBakeResult(ScriptObjectPtr self, int32_t has)
{
    // True stores -1 and false stores -2. Both are below zero, so GetHasBakeResult answers false
    // after either, while GetBakeResultIndex still tells them apart.
    LightOf(self).SetBakeResultIndex(Binding::ToBool(has) ? -1 : -2);
}
int32_t GetBakeResultIndex(ScriptObjectPtr self)
{
    return Read(self, -1, [](const LightSharedData& d) { return d.bakeResultIndex; });
}
void SetBakeResultIndex(ScriptObjectPtr self, int32_t index) { LightOf(self).SetBakeResultIndex(index); }

int32_t GetCullingMask(ScriptObjectPtr self)
{
    // The mask is stored unsigned and scripts see it signed: all 32 bits set (0xFFFFFFFF) reads as
    // -1, which is also the answer without a block.
    return Read(self, -1, [](const LightSharedData& d) { return int32_t(d.cullingMask.bits); });
}
void SetCullingMask(ScriptObjectPtr self, int32_t mask)
{
    // The cast keeps the bit pattern, so a script's -1 is stored as 0xFFFFFFFF and comes back as
    // -1.
    Write(self, [mask](LightSharedData& d) { d.cullingMask.bits = uint32_t(mask); });
}

// ---- Command buffers --------------------------------------------------------------------------

void AddCommandBuffer(ScriptObjectPtr self, int32_t event, ScriptObjectPtr buffer)
{
    // The buffer is resolved first, then the event, then the light. Both arguments are therefore
    // known to be usable before Write copies a shared block, and a refused call leaves the light
    // as it was.
    CommandBuffer& commands = RenderScript::CommandBufferOrThrow(buffer);
    CheckEvent(event);
    // Capturing by reference is fine because Write runs the lambda before it returns; it must not
    // be kept for later.
    Write(self, [&](LightSharedData& d) { d.commandBuffers.Add(event, &commands); });
}
void RemoveCommandBuffer(ScriptObjectPtr self, int32_t event, ScriptObjectPtr buffer)
{
    CommandBuffer& commands = RenderScript::CommandBufferOrThrow(buffer);
    CheckEvent(event);
    // Removal goes through Write as well, since it edits the lists in the block and other holders
    // of a shared block must not see them change.
    Write(self, [&](LightSharedData& d) { d.commandBuffers.Remove(event, &commands); });
}
void RemoveCommandBuffers(ScriptObjectPtr self, int32_t event)
{
    CheckEvent(event);
    // Clears one event's list; RemoveAllCommandBuffers below needs no event check because it
    // empties the lists of every event.
    Write(self, [event](LightSharedData& d) { d.commandBuffers.RemoveEvent(event); });
}
void RemoveAllCommandBuffers(ScriptObjectPtr self)
{
    Write(self, [](LightSharedData& d) { d.commandBuffers.ClearAll(); });
}

// New wrappers each call, each holding a reference of its own that its release drops.
ScriptArrayPtr GetCommandBuffers(ScriptObjectPtr self, int32_t event)
{
    CheckEvent(event);
    const LightSharedData* data = LightOf(self).GetSharedData();
    // The event is checked before GetList indexes with it. A light without a block passes a null
    // list on to the wrapping helper.
    return RenderScript::WrapCommandBuffers(data != nullptr ? data->commandBuffers.GetList(event) : nullptr);
}
int32_t GetCommandBufferCount(ScriptObjectPtr self)
{
    const LightSharedData* data = LightOf(self).GetSharedData();
    // This is the total over all events, not the count for one event; a light without a block has
    // none.
    return data != nullptr ? int32_t(data->commandBuffers.TotalCount()) : 0;
}

// ---- Static queries ---------------------------------------------------------------------------

ScriptArrayPtr GetLights(int32_t type, int32_t layer)
{
    ScriptCore* core = ScriptCore::Get();
    // The class is resolved before anything is collected, so a missing class, or a script core
    // that does not exist, raises under the name "Light".
    const ScriptClassPtr klass =
        RenderScript::ClassOrRaise(core != nullptr ? core->ScriptClassOfNative(Light::typeRecord) : nullptr, "Light");
    DynamicArray<Light*> lights(Label52);
    LightList::CollectByTypeAndLayer(static_cast<LightType>(type), layer, lights);
    // The elements are references, hence the pointer size. The array is made with exactly the
    // number of lights collected, and no match gives an empty array, not null.
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(void*), lights.Size());
    // Null is returned only when the array could not be made; storing into it would otherwise go
    // through a null pointer.
    if (array == nullptr)
        return nullptr;
    for (uint32_t index = 0; index < lights.Size(); ++index)
        ScriptArray::SetRef(array, index, Binding::WrapperOf(lights[index]));
    return array;
}
float GetFixedValue() { return FixedScriptValue; }
float GetUnitValue() { return UnitScriptValue; }

// Adjacent string literals join, so "GetColor" is registered as "Engine.Core.Light::GetColor". The
// function is a template argument, which ties each entry to its target at compile time.
#define LIGHT_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.Light::" name)

// A new call needs an entry here, placed before the end mark.
const NativeCallBinding Entries[] = {
    LIGHT_ENTRY("GetLightType", GetLightType),
    LIGHT_ENTRY("SetLightType", SetLightType),
    LIGHT_ENTRY("GetColor", GetColor),
    LIGHT_ENTRY("SetColor", SetColor),
    LIGHT_ENTRY("GetIntensity", GetIntensity),
    LIGHT_ENTRY("SetIntensity", SetIntensity),
    LIGHT_ENTRY("SetAuxiliaryScale", SetAuxiliaryScale),
    LIGHT_ENTRY("GetShadowType", GetShadowType),
    LIGHT_ENTRY("SetShadowType", SetShadowType),
    LIGHT_ENTRY("GetShadowStrength", GetShadowStrength),
    LIGHT_ENTRY("SetShadowStrength", SetShadowStrength),
    LIGHT_ENTRY("GetShadowResolution", GetShadowResolution),
    LIGHT_ENTRY("SetShadowResolution", SetShadowResolution),
    LIGHT_ENTRY("GetCustomShadowResolution", GetCustomShadowResolution),
    LIGHT_ENTRY("SetCustomShadowResolution", SetCustomShadowResolution),
    LIGHT_ENTRY("GetShadowBias", GetShadowBias),
    LIGHT_ENTRY("SetShadowBias", SetShadowBias),
    LIGHT_ENTRY("GetShadowNormalBias", GetShadowNormalBias),
    LIGHT_ENTRY("SetShadowNormalBias", SetShadowNormalBias),
    LIGHT_ENTRY("GetShadowNearPlane", GetShadowNearPlane),
    LIGHT_ENTRY("SetShadowNearPlane", SetShadowNearPlane),
    LIGHT_ENTRY("GetRange", GetRange),
    LIGHT_ENTRY("SetRange", SetRange),
    LIGHT_ENTRY("GetSpotAngle", GetSpotAngle),
    LIGHT_ENTRY("SetSpotAngle", SetSpotAngle),
    LIGHT_ENTRY("GetCookieSize", GetCookieSize),
    LIGHT_ENTRY("SetCookieSize", SetCookieSize),
    LIGHT_ENTRY("GetCookie", GetCookie),
    LIGHT_ENTRY("SetCookie", SetCookie),
    LIGHT_ENTRY("GetFlare", GetFlare),
    LIGHT_ENTRY("SetFlare", SetFlare),
    LIGHT_ENTRY("GetRenderMode", GetRenderMode),
    LIGHT_ENTRY("SetRenderMode", SetRenderMode),
    LIGHT_ENTRY("GetHasBakeResult", GetHasBakeResult),
    LIGHT_ENTRY("SetHasBakeResult", SetHasBakeResult),
    LIGHT_ENTRY("GetBakeResultIndex", GetBakeResultIndex),
    LIGHT_ENTRY("SetBakeResultIndex", SetBakeResultIndex),
    LIGHT_ENTRY("GetCullingMask", GetCullingMask),
    LIGHT_ENTRY("SetCullingMask", SetCullingMask),
    LIGHT_ENTRY("AddCommandBuffer", AddCommandBuffer),
    LIGHT_ENTRY("RemoveCommandBuffer", RemoveCommandBuffer),
    LIGHT_ENTRY("RemoveCommandBuffers", RemoveCommandBuffers),
    LIGHT_ENTRY("RemoveAllCommandBuffers", RemoveAllCommandBuffers),
    LIGHT_ENTRY("GetCommandBuffers", GetCommandBuffers),
    LIGHT_ENTRY("GetCommandBufferCount", GetCommandBufferCount),
    LIGHT_ENTRY("GetLights", GetLights),
    LIGHT_ENTRY("GetFixedValue", GetFixedValue),
    LIGHT_ENTRY("GetUnitValue", GetUnitValue),
    NativeCallBinding::EndMark(),
};

#undef LIGHT_ENTRY

}  // namespace

// The span covers the whole static array, so its last element is the end mark and its size is one
// more than the number of calls. The storage lives as long as the program.
std::span<const NativeCallBinding> RenderBindings::LightEntries() { return Entries; }
