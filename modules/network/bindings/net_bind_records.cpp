// The configuration objects' calls: each object's create call makes its record in the
// object's word, its destroy call frees it and clears the word.

#include "modules/network/bindings/net_bind_records.h"

#include "core/memory/labelled_new.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Create allocates under this label and Destroy hands the same one to the release, so the two must
// stay in step.
constexpr MemoryLabel RecordLabel = Label80;

// The setters and accessors below all reach their record through here, so a missing record raises
// before any field is touched.
template <class R>
R& RecordOf(ScriptObjectPtr object)
{
    return HandleStyle::RecordOrThrow<R>(object);
}

// A second create keeps the record the object has.
template <class R, class... Arguments>
void Create(ScriptObjectPtr self, Arguments&&... arguments)
{
    if (self == nullptr)
        ScriptException::ThrowNullReference("%s", HandleStyle::MissingRecordMessage);
    // The arguments of a repeated create are dropped: an option record made with 1, 2, 3, 4 still
    // holds them after a second create with 5, 6, 7, 8. Binding a new record here would leak the
    // first.
    if (HandleStyle::RecordWord(self) != nullptr)
        return;
    HandleStyle::Bind(self, NewLabelled<R>(RecordLabel, std::forward<Arguments>(arguments)...));
}

// R must be the type that Create bound to this object. Once the word is cleared, a later create
// makes a fresh record.
template <class R>
void Destroy(ScriptObjectPtr self)
{
    HandleStyle::Release<R>(self, RecordLabel);
}

// ---- Connection configuration ----------------------------------------------------------------

void ConnectionConfigCreate(ScriptObjectPtr self) { Create<NetConnectionConfig>(self); }
void ConnectionConfigDestroy(ScriptObjectPtr self) { Destroy<NetConnectionConfig>(self); }
uint8_t AddChannel(ScriptObjectPtr self, uint8_t kind) { return RecordOf<NetConnectionConfig>(self).AddChannel(kind); }
uint8_t GetChannel(ScriptObjectPtr self, int32_t index)
{
    NetConnectionConfig& config = RecordOf<NetConnectionConfig>(self);
    // Raised here so that a script learns of an empty configuration whatever index it gave.
    if (config.ChannelCount() == 0)
        ScriptException::ThrowC("The connection configuration has no channel");
    // A plain cast would turn -1 into 4294967295; a negative index goes down as MaxChannels
    // instead, and the configuration decides what an index too large gives.
    return config.GetChannel(index >= 0 ? static_cast<uint32_t>(index) : NetConnectionConfig::MaxChannels);
}
uint8_t ChannelCount(ScriptObjectPtr self) { return RecordOf<NetConnectionConfig>(self).ChannelCount(); }
void SetPacketSize(ScriptObjectPtr self, uint16_t size)
{
    // The record's setter tells by its answer whether it took the size; a refusal becomes a script
    // exception with both numbers.
    if (!RecordOf<NetConnectionConfig>(self).SetPacketSize(size))
        ScriptException::ThrowC("A packet size of %u is below the least of %u bytes", size, NetConnectionConfig::MinPacketSize);
}
void SetUse64BitAcks(ScriptObjectPtr self, bool on) { RecordOf<NetConnectionConfig>(self).SetUse64BitAcks(on); }

// One setter per scalar field: the value is stored as given.
template <auto Field, class Value>
void SetField(ScriptObjectPtr self, Value value)
{
    // Field is a pointer to member fixed at compile time, so each setter is a function of its own
    // with nothing to look up. No range is checked, unlike in SetPacketSize.
    RecordOf<NetConnectionConfig>(self).*Field = value;
}

// ---- Topology ----------------------------------------------------------------------------------

void TopologyCreate(ScriptObjectPtr self, ScriptObjectPtr config, uint16_t defaultConnections)
{
    // Looked up before Create, so a missing configuration raises before a record is allocated, and
    // also when the topology already has one.
    const NetConnectionConfig& defaultConfig = NetBindRecords::ConnectionConfig(config);
    Create<NetTopology>(self, defaultConfig, defaultConnections);
}
void TopologyDestroy(ScriptObjectPtr self) { Destroy<NetTopology>(self); }
uint16_t AddSpecialConfig(ScriptObjectPtr self, ScriptObjectPtr config)
{
    NetTopology& topology = RecordOf<NetTopology>(self);
    // The topology's answer is narrowed to the 16 bits that the script call returns.
    return static_cast<uint16_t>(topology.AddSpecialConfig(NetBindRecords::ConnectionConfig(config)));
}
void SetReceiveQueueSize(ScriptObjectPtr self, uint16_t size) { RecordOf<NetTopology>(self).receiveQueueSize = size; }
void SetSendQueueSize(ScriptObjectPtr self, uint16_t size) { RecordOf<NetTopology>(self).sendQueueSize = size; }
void SetTuning(ScriptObjectPtr self, float tuning) { RecordOf<NetTopology>(self).tuning = tuning; }

// ---- Global configuration ----------------------------------------------------------------------

void GlobalConfigCreate(ScriptObjectPtr self) { Create<NetGlobalConfig>(self); }
void GlobalConfigDestroy(ScriptObjectPtr self) { Destroy<NetGlobalConfig>(self); }
void SetReactorMode(ScriptObjectPtr self, uint8_t mode) { RecordOf<NetGlobalConfig>(self).reactorMode = mode; }
void SetMaxReceivePerTick(ScriptObjectPtr self, uint16_t count) { RecordOf<NetGlobalConfig>(self).maxReceivePerTick = count; }
void SetMaxSendPool(ScriptObjectPtr self, uint16_t count) { RecordOf<NetGlobalConfig>(self).maxSendPool = count; }
void SetMaxPacketSize(ScriptObjectPtr self, uint16_t size) { RecordOf<NetGlobalConfig>(self).maxPacketSize = size; }

// ---- Option record -----------------------------------------------------------------------------

void OptionRecordCreate(ScriptObjectPtr self, int32_t a, int32_t b, int32_t c, int32_t d, float factor)
{
    // The values are gathered into one temporary record in argument order, a into values[0] and d
    // into values[3], and Create makes the object's own record from it.
    Create<NetBind::OptionRecord>(self, NetBind::OptionRecord{{a, b, c, d}, factor});
}
void OptionRecordDestroy(ScriptObjectPtr self) { Destroy<NetBind::OptionRecord>(self); }

ScriptStringPtr EmptyText() { return ScriptString::NewFromUtf8(""); }

using Config = NetConnectionConfig;
// The # operator makes the script name out of the function's own name, so renaming a function here
// also renames the call that scripts must declare.
#define CONFIG_CALL(name) BindNativeCall<&name>("Engine.Networking.NetConnectionConfig::" #name)
// The type is spelled out because taking SetField's address leaves nothing to deduce Value from.
// It sets the width of the argument and must match what the script passes.
#define CONFIG_SETTER(name, field, type) \
    BindNativeCall<&SetField<&Config::field, type>>("Engine.Networking.NetConnectionConfig::" #name)
#define TOPOLOGY_CALL(name) BindNativeCall<&name>("Engine.Networking.NetTopology::" #name)
#define GLOBAL_CALL(name) BindNativeCall<&name>("Engine.Networking.NetGlobalConfig::" #name)
#define OPTION_CALL(name) BindNativeCall<&name>("Engine.Networking.NetOptionRecord::" #name)
// Holds 36 entries and no end mark, as EntryAt pads the joined table with marks. EmptyText sits
// here but carries a NetworkTransport name.
const NativeCallBinding ConfigEntries[] = {
    CONFIG_CALL(ConnectionConfigCreate), CONFIG_CALL(ConnectionConfigDestroy), CONFIG_CALL(AddChannel),
    CONFIG_CALL(GetChannel), CONFIG_CALL(ChannelCount), CONFIG_CALL(SetPacketSize), CONFIG_CALL(SetUse64BitAcks),
    CONFIG_SETTER(SetResendTimeoutMax, resendTimeoutMax, uint32_t),
    CONFIG_SETTER(SetDisconnectTimeout, disconnectTimeout, uint32_t),
    CONFIG_SETTER(SetConnectInterval, connectInterval, uint32_t),
    CONFIG_SETTER(SetMinUpdateInterval, minUpdateInterval, uint32_t),
    CONFIG_SETTER(SetPingInterval, pingInterval, uint32_t),
    CONFIG_SETTER(SetLossThreshold, lossThreshold, uint8_t),
    CONFIG_SETTER(SetOverflowThreshold, overflowThreshold, uint8_t),
    CONFIG_SETTER(SetMaxConnectAttempts, maxConnectAttempts, uint8_t),
    CONFIG_SETTER(SetExtraFlag, extraFlag, uint8_t),
    CONFIG_SETTER(SetAckDelay, ackDelay, uint32_t),
    CONFIG_SETTER(SetMaxCombinedSize, maxCombinedSize, uint16_t),
    CONFIG_SETTER(SetMaxCombinedCount, maxCombinedCount, uint16_t),
    CONFIG_SETTER(SetMaxSendQueue, maxSendQueue, uint16_t),
    CONFIG_SETTER(SetExtraValue, extraValue, uint16_t),
    TOPOLOGY_CALL(TopologyCreate), TOPOLOGY_CALL(TopologyDestroy), TOPOLOGY_CALL(AddSpecialConfig),
    TOPOLOGY_CALL(SetReceiveQueueSize), TOPOLOGY_CALL(SetSendQueueSize), TOPOLOGY_CALL(SetTuning),
    GLOBAL_CALL(GlobalConfigCreate), GLOBAL_CALL(GlobalConfigDestroy), GLOBAL_CALL(SetReactorMode),
    GLOBAL_CALL(SetMaxReceivePerTick), GLOBAL_CALL(SetMaxSendPool), GLOBAL_CALL(SetMaxPacketSize),
    OPTION_CALL(OptionRecordCreate), OPTION_CALL(OptionRecordDestroy),
    BindNativeCall<&EmptyText>("Engine.Networking.NetworkTransport::EmptyText"),
};
#undef CONFIG_CALL
#undef CONFIG_SETTER
#undef TOPOLOGY_CALL
#undef GLOBAL_CALL
#undef OPTION_CALL

}  // namespace

namespace NetBindRecords {

// The reference points into the record the script object owns, so it is good only until that
// object's destroy call.
NetConnectionConfig& ConnectionConfig(ScriptObjectPtr object) { return RecordOf<NetConnectionConfig>(object); }
NetTopology& Topology(ScriptObjectPtr object) { return RecordOf<NetTopology>(object); }
NetGlobalConfig& GlobalConfig(ScriptObjectPtr object) { return RecordOf<NetGlobalConfig>(object); }
NetBind::OptionRecord& Options(ScriptObjectPtr object) { return RecordOf<NetBind::OptionRecord>(object); }

// The span's length is the exact entry count, and EntryAt relies on it to know where the end marks
// begin.
std::span<const NativeCallBinding> Entries() { return ConfigEntries; }

}  // namespace NetBindRecords
