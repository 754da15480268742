// The script ping object (Engine.Core.Ping): a handle-style object over a reference-counted
// ping request that the network manager's ping thread answers.

#include <string>

#include "modules/network/bindings/multiplayer_bindings.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/ping_request.h"
#include "scripting/bindings/binding_glue.h"

namespace {

PingRequest& RequestOrThrow(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<PingRequest>(self); }

// The object keeps one reference, the manager's queue another until the ping ran. Without a
// manager the request is never sent and stays not done.
void Init(ScriptObjectPtr self, ScriptStringArg address)
{
    if (self == nullptr || HandleStyle::RecordWord(self) != nullptr)
        return;
    PingRequest* request = PingRequest::Create(address.ToStdString());
    HandleStyle::SetRecordWord(self, request);
    if (NetworkManager* manager = NetworkManager::Get())
        manager->QueuePing(request);
}

void Release(ScriptObjectPtr self)
{
    auto* request = static_cast<PingRequest*>(HandleStyle::RecordWord(self));
    if (request == nullptr)
        return;
    HandleStyle::SetRecordWord(self, nullptr);
    request->Release();
}

bool IsDone(ScriptObjectPtr self) { return RequestOrThrow(self).Done(); }
int32_t GetTime(ScriptObjectPtr self) { return RequestOrThrow(self).Time(); }
ScriptStringPtr GetAddress(ScriptObjectPtr self)
{
    const std::string address = RequestOrThrow(self).Address();
    return ScriptString::NewFromUtf8Len(address.data(), static_cast<int32_t>(address.size()));
}

}  // namespace

std::span<const NativeCallBinding> MultiplayerBindings::PingEntries()
{
    static const NativeCallBinding entries[] = {
        BindNativeCall<&Init>("Engine.Core.Ping::Init"),
        BindNativeCall<&Release>("Engine.Core.Ping::Release"),
        BindNativeCall<&IsDone>("Engine.Core.Ping::IsDone"),
        BindNativeCall<&GetTime>("Engine.Core.Ping::GetTime"),
        BindNativeCall<&GetAddress>("Engine.Core.Ping::GetAddress"),
        NativeCallBinding::EndMark(),
    };
    return entries;
}
