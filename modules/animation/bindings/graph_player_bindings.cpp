// Engine.Core.Playback.GraphPlayer: the component that plays a graph (PlaybackGraphOwner), and the
// same node calls on the animation controller, which is one. Setting the playback node creates
// the owner's graph over the handle's node; the mode is the graph's time mode.
#include "modules/animation/bindings/playback_handle_bindings.h"
#include "modules/animation/playback/playback_graph_owner.h"
#include "modules/animation/playback/playback_node.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

int32_t SetPlaybackNode(ScriptObjectPtr self, const Handle* handle)
{
    // The handle test comes before the receiver's.
    if (!handle->IsValid())
        ScriptException::ThrowD("The playback handle is not valid");
    return Binding::ThisOrThrow<PlaybackGraphOwner>(self).CreateGraph(*handle, nullptr);
}

// On the animation controller the receiver is tested first, as by every call on a controller.
int32_t SetControllerPlaybackNode(ScriptObjectPtr self, const Handle* handle)
{
    PlaybackGraphOwner& owner = Binding::ThisOrThrow<PlaybackGraphOwner>(self);
    if (!handle->IsValid())
        ScriptException::ThrowD("The playback handle is not valid");
    return owner.CreateGraph(*handle, nullptr);
}

void GetPlaybackNode(ScriptObjectPtr self, Handle* out)
{
    PlaybackGraph* graph = Binding::ThisOrThrow<PlaybackGraphOwner>(self).GetGraph();
    *out = graph != nullptr && graph->GetOutputCount() > 0 ? Handle::Create(graph->GetSource(0)) : Handle::Null();
}

void SetTime(ScriptObjectPtr self, double seconds) { Binding::ThisOrThrow<PlaybackGraphOwner>(self).SetTime(seconds); }
double GetTime(ScriptObjectPtr self) { return Binding::ThisOrThrow<PlaybackGraphOwner>(self).GetTime(); }
void SetMode(ScriptObjectPtr self, int32_t mode) { Binding::ThisOrThrow<PlaybackGraphOwner>(self).SetTimeMode(mode); }
int32_t GetMode(ScriptObjectPtr self) { return Binding::ThisOrThrow<PlaybackGraphOwner>(self).GetTimeMode(); }

const NativeCallBinding Calls[] = {
    BindNativeCall<&SetPlaybackNode>("Engine.Core.Playback.GraphPlayer::SetPlaybackNodeInternal"),
    BindNativeCall<&GetPlaybackNode>("Engine.Core.Playback.GraphPlayer::GetPlaybackNodeInternal"),
    BindNativeCall<&SetTime>("Engine.Core.Playback.GraphPlayer::SetTimeInternal"),
    BindNativeCall<&GetTime>("Engine.Core.Playback.GraphPlayer::GetTimeInternal"),
    BindNativeCall<&SetMode>("Engine.Core.Playback.GraphPlayer::SetModeInternal"),
    BindNativeCall<&GetMode>("Engine.Core.Playback.GraphPlayer::GetModeInternal"),
    // The controller plays a graph as every graph owner does.
    BindNativeCall<&SetControllerPlaybackNode>("Engine.Core.Animation.AnimationController::SetPlaybackNodeInternal"),
    BindNativeCall<&GetPlaybackNode>("Engine.Core.Animation.AnimationController::GetPlaybackNodeInternal"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> GraphPlayerBindings::Calls() { return ::Calls; }

void GraphPlayerBindings::Register() { RegisterNativeCallTable(Calls()); }
