// The canvas's calls: its own fields, the values it reads through its root, its place among the
// roots, and the two default materials.

#include "modules/ui/bindings/canvas_bindings.h"

#include <cmath>
#include <string>

#include "graphics/materials/material.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_canvas_default_materials.h"
#include "modules/ui/canvas/ui_canvas_manager.h"
#include "objects/object_ref.h"
#include "objects/tag_layer_manager.h"
#include "render/camera/camera.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"

namespace {

using Binding::ThisOrThrow;

// Every call below that takes a receiver goes through here, so an unusable wrapper raises before
// the canvas is touched.
UICanvas& CanvasOf(ScriptObjectPtr self) { return ThisOrThrow<UICanvas>(self); }

// Reads the mode by way of the root, while the setter below writes to this canvas. On a nested
// canvas a mode just set therefore need not be the one read back. The same holds for the other
// pairs here whose getter calls a method ending in Root.
int32_t GetRenderMode(ScriptObjectPtr self) { return int32_t(CanvasOf(self).RootRenderMode()); }
// The cast accepts any int, so a number outside the enumeration reaches the canvas unchanged.
void SetRenderMode(ScriptObjectPtr self, int32_t mode) { CanvasOf(self).SetRenderMode(UICanvasRenderMode(mode)); }
bool GetIsRoot(ScriptObjectPtr self) { return CanvasOf(self).IsRoot(); }

void SetWorldCamera(ScriptObjectPtr self, ScriptObjectPtr camera)
{
    UICanvas& canvas = CanvasOf(self);
    // The canvas is handed an instance id, not a pointer, so the camera is looked up afresh on
    // each read and no Camera pointer is kept through this call. No camera is passed as id 0.
    canvas.SetWorldCamera(NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Camera>(camera)));
}
ScriptObjectPtr GetWorldCamera(ScriptObjectPtr self)
{
    UICanvas* root = CanvasOf(self).RootCanvas();
    // Asks the root for its camera, so a nested canvas answers with its root's. Without a root the
    // id is 0, the same value the setter uses for no camera.
    return Binding::WrapperOf(ObjectRef::Dereference(root != nullptr ? root->GetWorldCameraId() : 0));
}

void GetPixelRect(ScriptObjectPtr self, float* out)
{
    // Starts at zero, so the script never receives uninitialised floats. The script's buffer must
    // have room for four floats and is written only after the receiver check and the query are
    // done.
    float rect[4] = {};
    CanvasOf(self).GetRenderingDisplaySize(rect);
    for (int32_t i = 0; i < 4; ++i)
        out[i] = rect[i];
}

float GetScaleFactor(ScriptObjectPtr self) { return CanvasOf(self).ScaleFactorRoot(); }
void SetScaleFactor(ScriptObjectPtr self, float value) { CanvasOf(self).SetScaleFactor(value); }
float GetReferencePixelsPerUnit(ScriptObjectPtr self) { return CanvasOf(self).ReferencePixelsRoot(); }
void SetReferencePixelsPerUnit(ScriptObjectPtr self, float value) { CanvasOf(self).SetReferencePixelsPerUnit(value); }
bool GetPixelPerfect(ScriptObjectPtr self) { return CanvasOf(self).PixelPerfectRoot(); }
// Flags arrive from scripts as 32-bit ints and pass through ToBool, as in the other flag setters
// here; the getters return a plain bool.
void SetPixelPerfect(ScriptObjectPtr self, int32_t value) { CanvasOf(self).SetPixelPerfect(Binding::ToBool(value)); }
bool GetOverridePixelPerfect(ScriptObjectPtr self) { return CanvasOf(self).GetOverridePixelPerfect(); }
void SetOverridePixelPerfect(ScriptObjectPtr self, int32_t value)
{
    CanvasOf(self).SetOverridePixelPerfect(Binding::ToBool(value));
}
// Unlike the scale factor, the plane distance is read from this canvas itself and not through its
// root.
float GetPlaneDistance(ScriptObjectPtr self) { return CanvasOf(self).GetPlaneDistance(); }
void SetPlaneDistance(ScriptObjectPtr self, float value) { CanvasOf(self).SetPlaneDistance(value); }

// Without a manager no canvas is listed: the index is that of an absent one.
int32_t GetRootListIndex(ScriptObjectPtr self)
{
    // Resolved before the manager is tested, so a bad receiver raises even when there is no
    // manager. Returning early with 0 would hide that error.
    UICanvas& canvas = CanvasOf(self);
    const UICanvasManager* manager = UICanvasManager::Get();
    return manager != nullptr ? manager->IndexOfRoot(&canvas) : 0;
}

bool GetOverrideSorting(ScriptObjectPtr self) { return CanvasOf(self).GetOverrideSorting(); }
void SetOverrideSorting(ScriptObjectPtr self, int32_t value) { CanvasOf(self).SetOverrideSorting(Binding::ToBool(value)); }
int32_t GetSortingOrder(ScriptObjectPtr self) { return CanvasOf(self).SortingOrderRoot(); }
// Scripts pass a whole int; the canvas keeps 16 bits of it, as it stores them.
void SetSortingOrder(ScriptObjectPtr self, int32_t value) { CanvasOf(self).SetSortingOrder(int16_t(value)); }
int32_t GetTargetDisplay(ScriptObjectPtr self) { return CanvasOf(self).TargetDisplayRoot(); }
// Only the low 8 bits are kept: 3 stays 3, while 200 arrives as -56.
void SetTargetDisplay(ScriptObjectPtr self, int32_t value) { CanvasOf(self).SetTargetDisplay(int8_t(value)); }
float GetSortingGridSize(ScriptObjectPtr self) { return CanvasOf(self).SortingGridSizeRoot(); }
void SetSortingGridSize(ScriptObjectPtr self, float value) { CanvasOf(self).SetSortingGridSize(value); }

// The float grid size truncated; a value no int holds (NaN, infinite, huge) reads as 0.
int32_t GetSortingGridSizeInt(ScriptObjectPtr self)
{
    const float value = CanvasOf(self).SortingGridSizeRoot();
    constexpr float Limit = 2147483520.0f;  // the largest float below 2^31
    // Converting a float outside the int range is undefined in C++, so the test must come before
    // the cast. The limit is 2^31 - 128, since floats of that size are 128 apart and the next one
    // is 2^31 itself. Truncation goes towards zero: 10.9 reads as 10 and -10.9 as -10. The bound
    // is symmetric, so -2^31 also reads as 0.
    return std::isfinite(value) && std::fabs(value) <= Limit ? int32_t(value) : 0;
}
// A float holds whole numbers exactly only up to 2^24, so larger sizes may be rounded: 16777217 is
// stored as 16777216.
void SetSortingGridSizeInt(ScriptObjectPtr self, int32_t value) { CanvasOf(self).SetSortingGridSize(float(value)); }

// The id is unsigned in the engine and signed for scripts. Both casts keep the 32 bits, so an id
// of 2^31 or more shows as negative in a script and still comes back as the same id through the
// setter.
int32_t GetSortingLayerId(ScriptObjectPtr self) { return int32_t(CanvasOf(self).SortingLayerIdRoot()); }
void SetSortingLayerId(ScriptObjectPtr self, int32_t value) { CanvasOf(self).SetSortingLayerId(uint32_t(value)); }
int32_t GetSortingLayerValue(ScriptObjectPtr self) { return CanvasOf(self).GetSortingLayerValue(); }

ScriptStringPtr GetSortingLayerName(ScriptObjectPtr self)
{
    // The receiver is checked first here too, so the empty name below is answered only for a live
    // canvas.
    UICanvas& canvas = CanvasOf(self);
    const TagLayerManager* layers = TagLayerManager::Get();
    if (layers == nullptr)
        return ScriptString::NewFromUtf8("");
    const LabelledString name = layers->SortingLayerNameFromId(canvas.GetSortingLayerId());
    // Passes the length along, so the script string does not depend on a terminating zero. The
    // local name owns or refers to the bytes and must outlive this call.
    return ScriptString::NewFromUtf8Len(name.Data(), int32_t(name.Length()));
}
void SetSortingLayerName(ScriptObjectPtr self, ScriptStringArg name)
{
    UICanvas& canvas = CanvasOf(self);
    std::string text;
    name.ToStdStringInto(text);
    // The pointer is valid only until this function returns, because text is a local. An embedded
    // zero would end the name early, as c_str carries no length.
    canvas.SetSortingLayerName(text.c_str());
}

ScriptObjectPtr GetRootCanvas(ScriptObjectPtr self) { return Binding::WrapperOf(CanvasOf(self).RootCanvas()); }
// The two default materials belong to no canvas, so these calls take no receiver and have no
// receiver check to fail.
ScriptObjectPtr GetDefaultImageMaterial() { return Binding::WrapperOf(UICanvasDefaultMaterials::Image()); }
ScriptObjectPtr GetDefaultTextMaterial() { return Binding::WrapperOf(UICanvasDefaultMaterials::Text()); }

// Adjacent string literals are joined at compile time, so "get_renderMode" becomes
// "Engine.Core.UICanvas::get_renderMode"; name must therefore be a literal. The function is a
// template argument, which ties each entry to one function during compilation.
#define CANVAS_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.UICanvas::" name)

// The script names do not always match the functions: get_renderOrder is the root list index, and
// get_sortingGridSize is the int version while get_normalizedSortingGridSize is the float. New
// entries must go before the end mark.
const NativeCallBinding Entries[] = {
    CANVAS_ENTRY("get_renderMode", GetRenderMode),
    CANVAS_ENTRY("set_renderMode", SetRenderMode),
    CANVAS_ENTRY("get_isRootCanvas", GetIsRoot),
    CANVAS_ENTRY("SetWorldCamera", SetWorldCamera),
    CANVAS_ENTRY("GetWorldCamera", GetWorldCamera),
    CANVAS_ENTRY("GetPixelRect", GetPixelRect),
    CANVAS_ENTRY("get_scaleFactor", GetScaleFactor),
    CANVAS_ENTRY("set_scaleFactor", SetScaleFactor),
    CANVAS_ENTRY("get_referencePixelsPerUnit", GetReferencePixelsPerUnit),
    CANVAS_ENTRY("set_referencePixelsPerUnit", SetReferencePixelsPerUnit),
    CANVAS_ENTRY("get_pixelPerfect", GetPixelPerfect),
    CANVAS_ENTRY("set_pixelPerfect", SetPixelPerfect),
    CANVAS_ENTRY("get_overridePixelPerfect", GetOverridePixelPerfect),
    CANVAS_ENTRY("set_overridePixelPerfect", SetOverridePixelPerfect),
    CANVAS_ENTRY("get_planeDistance", GetPlaneDistance),
    CANVAS_ENTRY("set_planeDistance", SetPlaneDistance),
    CANVAS_ENTRY("get_renderOrder", GetRootListIndex),
    CANVAS_ENTRY("get_overrideSorting", GetOverrideSorting),
    CANVAS_ENTRY("set_overrideSorting", SetOverrideSorting),
    CANVAS_ENTRY("get_sortingOrder", GetSortingOrder),
    CANVAS_ENTRY("set_sortingOrder", SetSortingOrder),
    CANVAS_ENTRY("get_targetDisplay", GetTargetDisplay),
    CANVAS_ENTRY("set_targetDisplay", SetTargetDisplay),
    CANVAS_ENTRY("get_normalizedSortingGridSize", GetSortingGridSize),
    CANVAS_ENTRY("set_normalizedSortingGridSize", SetSortingGridSize),
    CANVAS_ENTRY("get_sortingGridSize", GetSortingGridSizeInt),
    CANVAS_ENTRY("set_sortingGridSize", SetSortingGridSizeInt),
    CANVAS_ENTRY("get_sortingLayerID", GetSortingLayerId),
    CANVAS_ENTRY("set_sortingLayerID", SetSortingLayerId),
    CANVAS_ENTRY("get_cachedSortingLayerValue", GetSortingLayerValue),
    CANVAS_ENTRY("get_sortingLayerName", GetSortingLayerName),
    CANVAS_ENTRY("set_sortingLayerName", SetSortingLayerName),
    CANVAS_ENTRY("get_rootCanvas", GetRootCanvas),
    CANVAS_ENTRY("GetDefaultCanvasMaterial", GetDefaultImageMaterial),
    CANVAS_ENTRY("GetDefaultCanvasTextMaterial", GetDefaultTextMaterial),
    NativeCallBinding::EndMark(),
};

#undef CANVAS_ENTRY

}  // namespace

// The span views a namespace-scope array, so it stays valid for the whole run.
std::span<const NativeCallBinding> CanvasBindings::CanvasEntries() { return Entries; }
