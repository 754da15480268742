/*
 * Exposes the clip stack of the current GUI state to scripts as thin forwarding functions plus the
 * table that names them. Calls that change or re-apply the stack also hand it the state's current
 * event, while the queries need only the stack. Rects, points and matrices cross by pointer in
 * both directions, so a result is written into storage the caller supplies.
 */
#include "modules/ui/bindings/gui_clip_bindings.h"

#include "math/matrix4x4.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "modules/ui/gui/gui_state.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Looked up anew on each call and not cached, so a change of current state takes effect with the
// next call.
GUIState& Current() { return GUIState::Current(); }
GUIClipStack& Clip() { return Current().clipStack; }

void Push(const Rectf* rect, const Vector2f* scroll, const Vector2f* renderOffset, int32_t resetOffset)
{
    // One reference supplies both the stack and the event, so the two belong to the same state.
    GUIState& state = Current();
    state.clipStack.Push(state.Event(), *rect, scroll->x, scroll->y, *renderOffset, Binding::ToBool(resetOffset));
}
void Pop() { Clip().Pop(Current().Event()); }
void GetTopRect(Rectf* out) { *out = Clip().GetTopRect(); }
// Registered as get_enabled: to scripts, clipping counts as enabled while the stack says the
// pointer is inside.
bool GetPointerInside() { return Clip().PointerInside(); }
void UnclipPoint(const Vector2f* point, Vector2f* out) { *out = Clip().UnclipPoint(*point); }
void GetTopAbsoluteRect(Rectf* out) { *out = Clip().GetTopAbsoluteRect(); }
void UnclipRect(const Rectf* rect, Rectf* out) { *out = Clip().UnclipRect(*rect); }
void ClipPoint(const Vector2f* point, Vector2f* out) { *out = Clip().ClipPoint(*point); }
void ClipRect(const Rectf* rect, Rectf* out) { *out = Clip().ClipRect(*rect); }
void Reapply() { Clip().Reapply(Current().Event()); }
void GetMatrix(Matrix4x4f* out) { *out = Clip().GetMatrix(); }
void SetMatrix(const Matrix4x4f* matrix) { Clip().SetMatrix(Current().Event(), *matrix); }
void GetVisibleRect(Rectf* out) { *out = Clip().VisibleRect(); }
void GetAbsolutePointer(Vector2f* out) { *out = Clip().AbsolutePointer(); }

// The two literals join at compile time, so "Pop" becomes "Engine.GUI.GUIClip::Pop".
#define CLIP_ENTRY(name, function) BindNativeCall<&function>("Engine.GUI.GUIClip::" name)

const NativeCallBinding Calls[] = {
    CLIP_ENTRY("PushNative", Push),
    CLIP_ENTRY("Pop", Pop),
    CLIP_ENTRY("GetTopRect", GetTopRect),
    CLIP_ENTRY("get_enabled", GetPointerInside),
    CLIP_ENTRY("UnclipPoint", UnclipPoint),
    CLIP_ENTRY("GetTopAbsoluteRect", GetTopAbsoluteRect),
    CLIP_ENTRY("UnclipRect", UnclipRect),
    CLIP_ENTRY("ClipPoint", ClipPoint),
    CLIP_ENTRY("ClipRect", ClipRect),
    CLIP_ENTRY("Reapply", Reapply),
    CLIP_ENTRY("GetMatrix", GetMatrix),
    CLIP_ENTRY("SetMatrix", SetMatrix),
    CLIP_ENTRY("GetVisibleRect", GetVisibleRect),
    CLIP_ENTRY("GetAbsolutePointer", GetAbsolutePointer),
    NativeCallBinding::EndMark(),
};

#undef CLIP_ENTRY

}  // namespace

std::span<const NativeCallBinding> GUIClipBindings::Entries() { return Calls; }

uint32_t GUIClipBindings::RegisterAll() { return RegisterNativeCallTable(Calls); }
