#pragma once
// The records behind the transport's script configuration objects, and their calls. Each
// accessor raises the null-reference exception with the fixed message for a null object or
// one whose record was destroyed.

#include <cstddef>
#include <span>

#include "modules/network/bindings/net_bind.h"
#include "modules/network/transport/net_config.h"
#include "platform/script_runtime/script_runtime_api.h"

namespace NetBindRecords {

NetConnectionConfig& ConnectionConfig(ScriptObjectPtr object);
NetTopology& Topology(ScriptObjectPtr object);
NetGlobalConfig& GlobalConfig(ScriptObjectPtr object);
NetBind::OptionRecord& Options(ScriptObjectPtr object);

// The configuration objects' calls, without an end mark.
std::span<const NativeCallBinding> Entries();

}  // namespace NetBindRecords

namespace NetBindTables {
// The transport's static calls, without an end mark.
extern const NativeCallBinding TransportEntries[];
extern const size_t TransportEntryCount;
}  // namespace NetBindTables
