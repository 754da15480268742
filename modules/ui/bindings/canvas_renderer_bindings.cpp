// The canvas renderer's and the canvas group's calls. Material index errors are the
// renderer's to report; a negative count is refused before the receiver is read.

#include "modules/ui/bindings/canvas_bindings.h"

#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/texture/texture.h"
#include "modules/ui/canvas/ui_canvas_group.h"
#include "modules/ui/canvas/ui_canvas_renderer.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

// ======== Canvas group ========

UICanvasGroup& GroupOf(ScriptObjectPtr self) { return ThisOrThrow<UICanvasGroup>(self); }

// The value is forwarded as it is; no range is enforced at this level.
void SetGroupAlpha(ScriptObjectPtr self, float value) { GroupOf(self).SetAlpha(value); }
float GetGroupAlpha(ScriptObjectPtr self) { return GroupOf(self).GetAlpha(); }
// Interactable is kept as flag A and blocks-raycasts as flag B. Both are plain bools, so mixing
// them up would still compile; each getter must name the same flag as its setter.
bool GetInteractable(ScriptObjectPtr self) { return GroupOf(self).GetFlagA(); }
void SetInteractable(ScriptObjectPtr self, int32_t value) { GroupOf(self).SetFlagA(Binding::ToBool(value)); }
bool GetBlocksRaycasts(ScriptObjectPtr self) { return GroupOf(self).GetFlagB(); }
void SetBlocksRaycasts(ScriptObjectPtr self, int32_t value) { GroupOf(self).SetFlagB(Binding::ToBool(value)); }
bool GetIgnoreParentGroups(ScriptObjectPtr self) { return GroupOf(self).GetIgnoreParentGroups(); }
void SetIgnoreParentGroups(ScriptObjectPtr self, int32_t value)
{
    GroupOf(self).SetIgnoreParentGroups(Binding::ToBool(value));
}

// The name must be a string literal so that it joins the class prefix at compile time: "get_alpha"
// becomes "Engine.Core.UICanvasGroup::get_alpha".
#define GROUP_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.UICanvasGroup::" name)

// The names must match what the script side declares, and new entries belong before the end mark,
// where registration stops.
const NativeCallBinding GroupEntries[] = {
    GROUP_ENTRY("get_alpha", GetGroupAlpha),
    GROUP_ENTRY("set_alpha", SetGroupAlpha),
    GROUP_ENTRY("get_interactable", GetInteractable),
    GROUP_ENTRY("set_interactable", SetInteractable),
    GROUP_ENTRY("get_blocksRaycasts", GetBlocksRaycasts),
    GROUP_ENTRY("set_blocksRaycasts", SetBlocksRaycasts),
    GROUP_ENTRY("get_ignoreParentGroups", GetIgnoreParentGroups),
    GROUP_ENTRY("set_ignoreParentGroups", SetIgnoreParentGroups),
    NativeCallBinding::EndMark(),
};

#undef GROUP_ENTRY

// ======== Canvas renderer ========

UICanvasRenderer& RendererOf(ScriptObjectPtr self) { return ThisOrThrow<UICanvasRenderer>(self); }

// The script supplies room for four floats. They are copied one by one, so it never holds a
// pointer into the renderer.
void GetColor(ScriptObjectPtr self, float* out)
{
    const float* colour = RendererOf(self).GetColor();
    for (int32_t i = 0; i < 4; ++i)
        out[i] = colour[i];
}
void SetColor(ScriptObjectPtr self, const float* value)
{
    // Resolved before value is read, so a bad receiver raises first. The four floats are then
    // copied into a local array, and the renderer is handed that array, not the script's memory.
    UICanvasRenderer& renderer = RendererOf(self);
    const float colour[4] = {value[0], value[1], value[2], value[3]};
    renderer.SetColor(colour);
}
// Alpha is the fourth component, the same index that SetAlpha replaces.
float GetAlpha(ScriptObjectPtr self) { return RendererOf(self).GetColor()[3]; }
void SetAlpha(ScriptObjectPtr self, float alpha)
{
    UICanvasRenderer& renderer = RendererOf(self);
    const float* current = renderer.GetColor();
    // Builds a whole new colour because the renderer takes all four components at once. With a
    // current colour of 0.2, 0.4, 0.6, 1 and an alpha of 0.5 it sends 0.2, 0.4, 0.6, 0.5. Using a
    // separate array also means the renderer's own colour is not edited behind SetColor's back.
    const float colour[4] = {current[0], current[1], current[2], alpha};
    renderer.SetColor(colour);
}

void EnableRectClipping(ScriptObjectPtr self, const float* rect)
{
    UICanvasRenderer& renderer = RendererOf(self);
    // The four floats go on in the order given, and nothing here checks that they describe a
    // sensible rectangle.
    const float clip[4] = {rect[0], rect[1], rect[2], rect[3]};
    renderer.EnableRectClipping(clip);
}
void DisableRectClipping(ScriptObjectPtr self) { RendererOf(self).DisableRectClipping(); }
bool GetHasRectClipping(ScriptObjectPtr self) { return RendererOf(self).HasRectClipping(); }
// The flag is separate from the pop material count further down: setting one through these calls
// does not set the other here.
bool GetHasPopInstruction(ScriptObjectPtr self) { return RendererOf(self).HasPopInstruction(); }
void SetHasPopInstruction(ScriptObjectPtr self, int32_t value)
{
    RendererOf(self).SetHasPopInstruction(Binding::ToBool(value));
}

int32_t GetMaterialCount(ScriptObjectPtr self) { return RendererOf(self).GetMaterialCount(); }
void SetMaterialCount(ScriptObjectPtr self, int32_t count)
{
    // With a count of -1 on a destroyed renderer, the script sees the count error and not the
    // null-reference one. Zero passes.
    Binding::ThrowIfNegative(count, "material count");
    RendererOf(self).SetMaterialCount(count);
}
void SetMaterial(ScriptObjectPtr self, ScriptObjectPtr material, int32_t index)
{
    // Taking the receiver in its own statement makes the order plain: it is checked before the
    // material wrapper is converted. The other setters here that take an object follow the same
    // pattern.
    UICanvasRenderer& renderer = RendererOf(self);
    // A null material is passed on as a null pointer and raises nothing here. The index goes
    // through unchecked.
    renderer.SetMaterial(Binding::ObjectOrNull<Material>(material), index);
}
ScriptObjectPtr GetMaterial(ScriptObjectPtr self, int32_t index)
{
    return Binding::WrapperOf(RendererOf(self).GetMaterial(index));
}
int32_t GetPopMaterialCount(ScriptObjectPtr self) { return RendererOf(self).GetPopMaterialCount(); }
void SetPopMaterialCount(ScriptObjectPtr self, int32_t count)
{
    // The pop materials have their own count and indices, apart from the main ones, so the error
    // text names them separately.
    Binding::ThrowIfNegative(count, "pop material count");
    RendererOf(self).SetPopMaterialCount(count);
}
void SetPopMaterial(ScriptObjectPtr self, ScriptObjectPtr material, int32_t index)
{
    UICanvasRenderer& renderer = RendererOf(self);
    renderer.SetPopMaterial(Binding::ObjectOrNull<Material>(material), index);
}
ScriptObjectPtr GetPopMaterial(ScriptObjectPtr self, int32_t index)
{
    return Binding::WrapperOf(RendererOf(self).GetPopMaterial(index));
}

void SetTexture(ScriptObjectPtr self, ScriptObjectPtr texture)
{
    UICanvasRenderer& renderer = RendererOf(self);
    // The texture may be null as well; what that means is decided by the renderer.
    renderer.SetTexture(Binding::ObjectOrNull<Texture>(texture));
}
void SetAlphaTexture(ScriptObjectPtr self, ScriptObjectPtr texture)
{
    UICanvasRenderer& renderer = RendererOf(self);
    renderer.SetAlphaTexture(Binding::ObjectOrNull<Texture>(texture));
}
void SetMesh(ScriptObjectPtr self, ScriptObjectPtr mesh)
{
    UICanvasRenderer& renderer = RendererOf(self);
    // Only a pointer is handed over, and this call neither copies the mesh nor reads its contents.
    renderer.SetMesh(Binding::ObjectOrNull<Mesh>(mesh));
}
void Clear(ScriptObjectPtr self) { RendererOf(self).Clear(); }
bool GetCull(ScriptObjectPtr self) { return RendererOf(self).GetCull(); }
void SetCull(ScriptObjectPtr self, int32_t value) { RendererOf(self).SetCull(Binding::ToBool(value)); }

int32_t GetRelativeDepth(ScriptObjectPtr self)
{
    const UIInstructionSlot& slot = RendererOf(self).MainSlot();
    // The index is used only while the slot is attached; otherwise the script gets -1, so an old
    // index is never reported. An attached slot with instruction index 3 answers 3.
    return slot.IsAttached() ? slot.instructionIndex : -1;
}
int32_t GetAbsoluteDepth(ScriptObjectPtr self)
{
    const UIInstructionSlot& slot = RendererOf(self).MainSlot();
    // Follows the same rule as the relative depth but answers the draw number, so the two can
    // differ for one renderer. Code that compares depths must treat -1 as not attached, not as a
    // position.
    return slot.IsAttached() ? slot.drawNumber : -1;
}

// The bits a move of the renderer or of its canvas leaves pending until the next sync.
constexpr uint16_t MovedBits = UICanvasRendererDirty::CanvasBounds | UICanvasRendererDirty::Matrix |
                               UICanvasRendererDirty::LocalBounds | UICanvasRendererDirty::EvenWhileInactive;
// One of the four bits is enough: with only Matrix set the mask leaves a nonzero value and the
// answer is true, while bits outside the mask do not count. This line clears nothing.
bool GetHasMoved(ScriptObjectPtr self) { return (RendererOf(self).GetChangeBits() & MovedBits) != 0; }

// Works like the group's macro with the renderer's prefix; it is undefined after the table so that
// it stays local to it.
#define RENDERER_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.UICanvasRenderer::" name)

// Each entry pairs a script name with a function whose parameters must fit the script's
// declaration. The property-style names start with get_ or set_, and the rest are plain methods.
const NativeCallBinding RendererEntries[] = {
    RENDERER_ENTRY("GetColor", GetColor),
    RENDERER_ENTRY("SetColor", SetColor),
    RENDERER_ENTRY("GetAlpha", GetAlpha),
    RENDERER_ENTRY("SetAlpha", SetAlpha),
    RENDERER_ENTRY("EnableRectClipping", EnableRectClipping),
    RENDERER_ENTRY("DisableRectClipping", DisableRectClipping),
    RENDERER_ENTRY("get_hasRectClipping", GetHasRectClipping),
    RENDERER_ENTRY("get_hasPopInstruction", GetHasPopInstruction),
    RENDERER_ENTRY("set_hasPopInstruction", SetHasPopInstruction),
    RENDERER_ENTRY("get_materialCount", GetMaterialCount),
    RENDERER_ENTRY("set_materialCount", SetMaterialCount),
    RENDERER_ENTRY("SetMaterial", SetMaterial),
    RENDERER_ENTRY("GetMaterial", GetMaterial),
    RENDERER_ENTRY("get_popMaterialCount", GetPopMaterialCount),
    RENDERER_ENTRY("set_popMaterialCount", SetPopMaterialCount),
    RENDERER_ENTRY("SetPopMaterial", SetPopMaterial),
    RENDERER_ENTRY("GetPopMaterial", GetPopMaterial),
    RENDERER_ENTRY("SetTexture", SetTexture),
    RENDERER_ENTRY("SetAlphaTexture", SetAlphaTexture),
    RENDERER_ENTRY("SetMesh", SetMesh),
    RENDERER_ENTRY("Clear", Clear),
    RENDERER_ENTRY("get_cull", GetCull),
    RENDERER_ENTRY("set_cull", SetCull),
    RENDERER_ENTRY("get_relativeDepth", GetRelativeDepth),
    RENDERER_ENTRY("get_absoluteDepth", GetAbsoluteDepth),
    RENDERER_ENTRY("get_hasMoved", GetHasMoved),
    NativeCallBinding::EndMark(),
};

#undef RENDERER_ENTRY

}  // namespace

// The array has internal linkage, so this accessor is how the registration loop in another source
// file reaches it. The span counts the end mark: 9 elements for 8 calls.
std::span<const NativeCallBinding> CanvasBindings::CanvasGroupEntries() { return GroupEntries; }
// Likewise 27 elements for 26 calls, so the span's size is not the number of calls.
std::span<const NativeCallBinding> CanvasBindings::CanvasRendererEntries() { return RendererEntries; }
