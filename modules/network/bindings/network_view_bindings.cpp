// The network view component's calls: remote calls, view id, group, scope and what it observes.

#include <string>

#include "modules/network/bindings/multiplayer_bindings.h"
#include "modules/network/bindings/network_int_field.h"
#include "modules/network/multiplayer/network_view.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_wrapper.h"

namespace {

NetworkView& ViewOrThrow(ScriptObjectPtr self) { return Binding::ThisOrThrow<NetworkView>(self); }

void SendRpc(ScriptObjectPtr self, ScriptStringArg name, int32_t mode, ScriptArrayPtr arguments)
{
    NetworkView& view = ViewOrThrow(self);
    view.SendCall(name.ToStdString(), mode, arguments);
}

void SendRpcToPlayer(ScriptObjectPtr self, ScriptStringArg name, const int32_t* player, ScriptArrayPtr arguments)
{
    NetworkView& view = ViewOrThrow(self);
    view.SendCallToPlayer(name.ToStdString(), *player, arguments);
}

void SetObserved(ScriptObjectPtr self, ScriptObjectPtr observed)
{
    ViewOrThrow(self).SetObserved(ObjectRef{ScriptWrapper::InstanceId(observed)});
}

void SetSynchronization(ScriptObjectPtr self, int32_t mode) { SetNetworkIntField(ViewOrThrow(self), mode); }

void GetViewId(ScriptObjectPtr self, NetworkViewId* id) { *id = ViewOrThrow(self).GetViewId(); }

void SetViewId(ScriptObjectPtr self, const NetworkViewId* id) { ViewOrThrow(self).SetViewId(*id); }

void SetGroup(ScriptObjectPtr self, int32_t group) { ViewOrThrow(self).SetGroup(group); }

bool SetScope(ScriptObjectPtr self, const int32_t* player, int32_t relevant)
{
    return ViewOrThrow(self).SetScope(*player, Binding::ToBool(relevant));
}

}  // namespace

std::span<const NativeCallBinding> MultiplayerBindings::ViewEntries()
{
    static const NativeCallBinding entries[] = {
        // Scripts send remote calls in bursts; packing and queueing them never waits (a short
        // queue lock), so they skip the runtime's thread switch.
        BindQuickNativeCall<&SendRpc>("Engine.Core.NetworkView::SendRpc"),
        BindQuickNativeCall<&SendRpcToPlayer>("Engine.Core.NetworkView::SendRpcToPlayer"),
        BindNativeCall<&SetObserved>("Engine.Core.NetworkView::SetObserved"),
        BindNativeCall<&SetSynchronization>("Engine.Core.NetworkView::SetSynchronization"),
        BindNativeCall<&GetViewId>("Engine.Core.NetworkView::GetViewId"),
        BindNativeCall<&SetViewId>("Engine.Core.NetworkView::SetViewId"),
        BindNativeCall<&SetGroup>("Engine.Core.NetworkView::SetGroup"),
        BindNativeCall<&SetScope>("Engine.Core.NetworkView::SetScope"),
        NativeCallBinding::EndMark(),
    };
    return entries;
}
