// The realtime lighting for scripts: two values of the active scene's realtime lighting
// settings, and the lighting data manager's synchronous switch, per-renderer emission and
// material updates and resets. The manager entries do nothing and answer false while the
// manager does not exist, before they look at their renderer argument.

#include <cstdint>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "math/color.h"
#include "math/rect.h"
#include "render/bindings/render_bindings.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_debug_view.h"
#include "render/lighting/realtime/lighting_data_manager.h"
#include "render/render_settings.h"
#include "render/renderers/renderer.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// The indirect scale's range.
constexpr float IndirectScaleBound = 5.0f;

float GetIndirectScale()
{
    // The settings object is fetched anew at each call and may be absent; the answer is then 0,
    // which a script cannot tell from a stored 0.
    LightingSettings* settings = LightingSettings::Get();
    return settings != nullptr ? settings->GetRealtimeGISettings().indirectScale : 0.0f;
}

void SetIndirectScale(float value)
{
    LightingSettings* settings = LightingSettings::Get();
    // Without settings the call ends before the range check, so an out-of-range value gives no
    // warning either.
    if (settings == nullptr)
        return;
    // Both bounds are allowed: 0 and 5 are stored silently, while 7 is reported and stored as 5,
    // and -1 is reported and stored as 0.
    if (value < 0.0f || value > IndirectScaleBound) {
        // The message is built before the value is clamped, so it shows the number the script
        // gave.
        const CoreString message =
            FormatString("The indirect scale must lie between 0 and %g; %g was given", double(IndirectScaleBound), double(value));
        ReportAt(message.c_str(), ReportMode::Warning);
        // The value is known to be out of range here, so one that is not negative must lie above
        // the upper bound.
        value = value < 0.0f ? 0.0f : IndirectScaleBound;
    }
    settings->GetRealtimeGISettings().indirectScale = value;
}

float GetAlbedoScale()
{
    LightingSettings* settings = LightingSettings::Get();
    return settings != nullptr ? settings->GetRealtimeGISettings().albedoScale : 0.0f;
}

void SetAlbedoScale(float value)
{
    // The value is stored as given; the range check and warning belong to the indirect scale
    // alone.
    if (LightingSettings* settings = LightingSettings::Get())
        settings->GetRealtimeGISettings().albedoScale = value;
}

void UpdateEnvironment()
{
    // The two steps have separate null checks: the ambient probe is updated even when there is no
    // lighting data manager, and the manager is told even when there are no render settings.
    if (RenderSettings* render = RenderSettings::Get())
        render->UpdateAmbientProbe();
    if (LightingDataManager* manager = LightingDataManager::Get())
        manager->ForceEnvironmentUpdate();
}

bool GetSynchronousMode()
{
    const LightingDataManager* manager = LightingDataManager::Get();
    // False means either that the mode is off or that there is no manager to ask.
    return manager != nullptr && manager->GetConvergeEachFrame();
}

void SetSynchronousMode(bool value)
{
    // Without a manager the value is dropped, not kept for a manager made later;
    // GetSynchronousMode goes on answering false.
    if (LightingDataManager* manager = LightingDataManager::Get())
        manager->SetConvergeEachFrame(value);
}

bool SetEmissive(ScriptObjectPtr renderer, const ColorRGBAf* colour)
{
    LightingDataManager* manager = LightingDataManager::Get();
    // A null renderer is passed on to the manager instead of raising, unlike in the two material
    // updates below. Without a manager the && stops first and the colour is not read.
    return manager != nullptr && manager->SetEmissive(Binding::ObjectOrNull<Renderer>(renderer), *colour);
}

bool UpdateMaterials(ScriptObjectPtr renderer)
{
    LightingDataManager* manager = LightingDataManager::Get();
    if (manager == nullptr)
        return false;
    // With a manager present, a null or destroyed renderer raises here. The manager is handed the
    // instance id, not the renderer itself.
    return manager->UpdateMaterials(Binding::ThisOrThrow<Renderer>(renderer).GetInstanceId());
}

bool UpdateMaterialsInRect(ScriptObjectPtr renderer, const Rectf* rectangle)
{
    LightingDataManager* manager = LightingDataManager::Get();
    if (manager == nullptr)
        return false;
    // The id is taken first, so a bad renderer raises before the rectangle is read.
    const int32_t id = Binding::ThisOrThrow<Renderer>(renderer).GetInstanceId();
    // The rectangle is passed as origin and size, not as two corners: one at (0.25, 0.5) that is
    // 0.5 wide and 0.25 high goes in as 0.25, 0.5, 0.5, 0.25.
    return manager->UpdateMaterialsInRect(id, rectangle->x, rectangle->y, rectangle->width, rectangle->height);
}

void ResetRuntimeData()
{
    if (LightingDataManager* manager = LightingDataManager::Get()) {
        // The release comes before the marking, so the systems are marked dirty after their
        // runtime data has been let go.
        manager->ReleaseSystemsRuntimeData();
        manager->MarkAllSystemsDirty();
    }
    // The debug view is handled outside the manager's block, so its texture is released even
    // without a manager. Exists is asked first so that Get is called only for a view that is
    // there.
    if (GIDebugView::Exists())
        GIDebugView::Get().ReleaseTexture();
}

// The name must be a string literal, since it is joined to the class prefix at compile time.
#define REALTIME_GI_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.RealtimeGI::" name)

const NativeCallBinding Entries[] = {
    REALTIME_GI_ENTRY("GetIndirectScale", GetIndirectScale),
    REALTIME_GI_ENTRY("SetIndirectScale", SetIndirectScale),
    REALTIME_GI_ENTRY("GetAlbedoScale", GetAlbedoScale),
    REALTIME_GI_ENTRY("SetAlbedoScale", SetAlbedoScale),
    REALTIME_GI_ENTRY("UpdateEnvironment", UpdateEnvironment),
    REALTIME_GI_ENTRY("GetSynchronousMode", GetSynchronousMode),
    REALTIME_GI_ENTRY("SetSynchronousMode", SetSynchronousMode),
    REALTIME_GI_ENTRY("SetEmissive", SetEmissive),
    REALTIME_GI_ENTRY("UpdateMaterials", UpdateMaterials),
    REALTIME_GI_ENTRY("UpdateMaterialsInRect", UpdateMaterialsInRect),
    REALTIME_GI_ENTRY("ResetRuntimeData", ResetRuntimeData),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::RealtimeGIEntries() { return Entries; }
