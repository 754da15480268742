// Engine.Core.ScreenElement (hit test and screen rectangle), Engine.Core.TexturedScreenElement
// (colour, texture, pixel inset and border), the element under a point of a camera's
// Engine.Core.ScreenElementLayer, and the offsets of Engine.Core.EdgeInsets that the elements'
// borders use.

#include <cstdint>

#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture.h"
#include "math/color.h"
#include "math/edge_insets.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "render/bindings/render_bindings.h"
#include "render/camera/camera.h"
#include "render/screen/screen_element.h"
#include "render/screen/screen_element_layer.h"
#include "render/screen/textured_screen_element.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_convert_native_backed.h"
#include "scripting/script_convert_value_type.h"

namespace {

using Binding::ThisOrThrow;

// ---- Edge insets ---------------------------------------------------------------------------------

EdgeInsets& InsetsOrThrow(ScriptObjectPtr insets)
{
    // The result refers to the native record behind the script object, not to a copy, so a write
    // through it would change the script's own insets.
    auto* record = static_cast<EdgeInsets*>(ScriptNativeBacked::RecordOf(insets));
    // The test serves receivers and arguments alike: SetBorder passes its insets argument through
    // here too.
    if (record == nullptr)
        ScriptException::ThrowNullReference("%s", HandleStyle::MissingRecordMessage);
    return *record;
}

int32_t GetHorizontal(ScriptObjectPtr self)
{
    const EdgeInsets& insets = InsetsOrThrow(self);
    // The sum is made in integers: left 3 and right 5 give 8.
    return insets.left + insets.right;
}
int32_t GetVertical(ScriptObjectPtr self)
{
    const EdgeInsets& insets = InsetsOrThrow(self);
    return insets.top + insets.bottom;
}
// Grows the rectangle outwards. With left 3, right 5, top 2 and bottom 4, the rectangle at (10,
// 20) sized 100 by 50 becomes (7, 18) sized 108 by 56. The result is built whole before it is
// stored, so out may be the same rectangle as rect.
void Add(ScriptObjectPtr self, const Rectf* rect, Rectf* out)
{
    const EdgeInsets& insets = InsetsOrThrow(self);
    const float left = float(insets.left), right = float(insets.right);
    const float top = float(insets.top), bottom = float(insets.bottom);
    *out = Rectf(rect->x - left, rect->y - top, rect->width + left + right, rect->height + top + bottom);
}
// The inverse of Add: (7, 18) sized 108 by 56 comes back as (10, 20) sized 100 by 50 with the same
// insets. The size is not held at zero: a width of 6 less 3 and 5 gives -2.
void Remove(ScriptObjectPtr self, const Rectf* rect, Rectf* out)
{
    const EdgeInsets& insets = InsetsOrThrow(self);
    const float left = float(insets.left), right = float(insets.right);
    const float top = float(insets.top), bottom = float(insets.bottom);
    *out = Rectf(rect->x + left, rect->y + top, rect->width - left - right, rect->height - top - bottom);
}

// ---- Screen elements -----------------------------------------------------------------------------

// The camera's pixel rectangle, or the whole screen without a camera.
Rectf ReferenceRect(ScriptObjectPtr camera)
{
    // This default rectangle is also the answer when there is neither a camera nor a screen
    // manager.
    Rectf rect;
    if (const Camera* native = Binding::ObjectOrNull<Camera>(camera)) {
        native->GetPixelRect(rect);
        return rect;
    }
    const ScreenManager* screen = ScreenManager::Get();
    return screen != nullptr ? Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight())) : rect;
}

bool HitTest(ScriptObjectPtr self, const Vector2f* point, ScriptObjectPtr camera)
{
    ScreenElement& element = ThisOrThrow<ScreenElement>(self);
    // Hit test and screen rectangle both take their area from ReferenceRect, so for the same
    // camera a script tests points against the rectangle it is shown.
    return element.HitTest(*point, ReferenceRect(camera));
}
void GetScreenRect(ScriptObjectPtr self, ScriptObjectPtr camera, Rectf* out)
{
    ScreenElement& element = ThisOrThrow<ScreenElement>(self);
    *out = element.GetScreenRectForCamera(ReferenceRect(camera));
}

// Holds the receiver test for all the textured entries, so none of them touches an element before
// it is checked.
TexturedScreenElement& Textured(ScriptObjectPtr self) { return ThisOrThrow<TexturedScreenElement>(self); }

void GetColor(ScriptObjectPtr self, ColorRGBAf* out) { *out = Textured(self).GetColor(); }
void SetColor(ScriptObjectPtr self, const ColorRGBAf* value) { Textured(self).SetColor(*value); }
ScriptObjectPtr GetTexture(ScriptObjectPtr self) { return Binding::WrapperOf(Textured(self).GetTexture()); }
void SetTexture(ScriptObjectPtr self, ScriptObjectPtr texture)
{
    Textured(self).SetTexture(Binding::ObjectOrNull<Texture>(texture));
}
// The inset is a plain field copied in and out; no setter of the element runs when it changes.
void GetPixelInset(ScriptObjectPtr self, Rectf* out) { *out = Textured(self).pixelInset; }
void SetPixelInset(ScriptObjectPtr self, const Rectf* value) { Textured(self).pixelInset = *value; }

// A new insets object each time: changing it changes the element only when it is set back.
ScriptObjectPtr GetBorder(ScriptObjectPtr self)
{
    const TexturedScreenElement& element = Textured(self);
    const ScriptClassPtr klass = ScriptNativeBacked::ClassOf(ScriptValueKind::EdgeInsets);
    ScriptObjectPtr object = klass != nullptr ? ScriptNativeBacked::GetOrCreate(nullptr, klass) : nullptr;
    // A class that is not known leaves object null, and the test of the record below then answers
    // null to the script instead of raising.
    auto* record = static_cast<EdgeInsets*>(ScriptNativeBacked::RecordOf(object));
    if (record == nullptr)
        return nullptr;
    *record = EdgeInsets{element.leftBorder, element.rightBorder, element.topBorder, element.bottomBorder};
    return object;
}
void SetBorder(ScriptObjectPtr self, ScriptObjectPtr insets)
{
    // The insets are copied out before the receiver is tested, so when both are null the error is
    // about the insets, and no border is changed.
    const EdgeInsets border = InsetsOrThrow(insets);
    TexturedScreenElement& element = Textured(self);
    element.leftBorder = border.left;
    element.rightBorder = border.right;
    element.topBorder = border.top;
    element.bottomBorder = border.bottom;
}

// Null without a camera on the layer's entity or when no element is under the point.
ScriptObjectPtr LayerHitTest(ScriptObjectPtr self, const Vector2f* point)
{
    // The layer's own test takes only the point: unlike HitTest above, the script passes no
    // camera.
    return Binding::WrapperOf(ThisOrThrow<ScreenElementLayer>(self).HitTest(*point));
}

// The function's name becomes the script's name, so renaming a function listed through this macro
// also renames its entry. LayerHitTest is listed by hand because its script name, HitTest, differs
// from its name here.
#define TEXTURED_CALL(function) BindNativeCall<&function>("Engine.Core.TexturedScreenElement::" #function)

const NativeCallBinding Calls[] = {
    BindNativeCall<&GetHorizontal>("Engine.Core.EdgeInsets::GetHorizontal"),
    BindNativeCall<&GetVertical>("Engine.Core.EdgeInsets::GetVertical"),
    BindNativeCall<&Add>("Engine.Core.EdgeInsets::Add"),
    BindNativeCall<&Remove>("Engine.Core.EdgeInsets::Remove"),
    BindNativeCall<&HitTest>("Engine.Core.ScreenElement::HitTest"),
    BindNativeCall<&GetScreenRect>("Engine.Core.ScreenElement::GetScreenRect"),
    TEXTURED_CALL(GetColor),
    TEXTURED_CALL(SetColor),
    TEXTURED_CALL(GetTexture),
    TEXTURED_CALL(SetTexture),
    TEXTURED_CALL(GetPixelInset),
    TEXTURED_CALL(SetPixelInset),
    TEXTURED_CALL(GetBorder),
    TEXTURED_CALL(SetBorder),
    BindNativeCall<&LayerHitTest>("Engine.Core.ScreenElementLayer::HitTest"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::ScreenElementEntries() { return Calls; }
