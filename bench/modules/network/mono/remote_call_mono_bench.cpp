// Remote-call marshalling on the installed Mono, each way beside its baseline in the same
// binary.
//
// Send: 100,000 NetworkView.RPC calls from a C# loop of a method taking (int, float, vector,
// 16-character text) on a server with one player, into a peer that counts the calls and drops
// them: the native call's boundary, the search of the entity's behaviours, the signature check
// and the marshalling into the call's stream. Baseline: a C++ loop that packs the same header
// and values into a PacketBitStream.
// Receive: 100,000 ReadCallArgumentsAndInvoke of that call's arguments into the behaviour's
// method. Baseline: a C++ loop that unpacks the same values from the stream, then invokes the
// method directly with them.
// Target: at most 2 times each way. Mono starts once, for the whole binary.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/mono_bench_scripts.h"
#include "core/containers/common_string_set.h"
#include "modules/network/bindings/multiplayer_bindings.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/multiplayer_module.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "modules/network/multiplayer/remote_call_arguments.h"
#include "modules/network/multiplayer/state_sync_serializer.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "platform/packet/packet_string_codec.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/runtime_classes.h"
#include "scripting/behaviour.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "scripting/scripting_classes.h"
#include "serialize/class_transfer_registration.h"
#include "tests/modules/network/support/recording_packet_peer.h"

namespace {

// Measures sending and receiving of one remote call through a shared world. The send benchmark
// runs a C# loop whose calls end in CountingPacketPeer, which counts them and keeps the bytes of
// the very first. Both receive benchmarks replay those bytes through SentCall, one by the module's
// own reader and one by hand-written unpacking. The packing baseline works on its own streams and
// needs no world. A failed set-up step is remembered as text, and the benchmarks that need the
// world skip themselves with it.
constexpr int32_t CallCount = 100000;
constexpr const char* CallName = "Hit";
// Only the packing baseline uses this text. SendLoop hands the script just the view and a count,
// so the C# side brings its own arguments, and the two must stay alike for the comparison to hold.
const char* const CallText = "sixteen-letters!";
// The view gets this id during set-up, the baseline writes it as its header, and SentCall accepts
// a recorded stream only if the same id reads back.
const NetworkViewId ViewId{0, 1, 1};

// Counts the calls the manager sends, keeping only the first call's stream.
class CountingPacketPeer final : public RecordingPacketPeer {
public:
    static PacketPeer* Make(const PacketPeerSettings&) { return new CountingPacketPeer(); }
    bool CallProcedure(const std::string&, const PacketBitStream& arguments, int32_t, PacketReliability, uint8_t,
                       const PacketTarget&, bool, uint64_t) override
    {
        // The old value is tested, so only the call that finds 0 copies its bytes. Later calls
        // cost the peer little more than an increment, which keeps the measurement on the sending
        // side.
        if (calls++ == 0)
            first.assign(arguments.Data(), arguments.Data() + arguments.BytesUsed());
        return true;
    }
    // A running total that is not reset between loops; SendLoop works with differences.
    uint64_t calls = 0;
    std::vector<uint8_t> first;
};

// Set-up runs in the constructor and stops at the first step that fails, so later members can
// still be null. The objects made here are not released by the struct, as its one instance lives
// until the process ends.
struct RemoteCallWorld {
    ScriptClassPtr loops = nullptr;
    NetworkManager* manager = nullptr;
    CountingPacketPeer* peer = nullptr;
    NetworkView* view = nullptr;
    Behaviour* target = nullptr;
    ScriptMethodHandle method;
    // Becomes true only in the constructor's last statement. Test it before using loops, view,
    // target or method.
    bool ready = false;
    // Set to the next stage's message before that stage begins, so an early return leaves the
    // matching reason behind.
    const char* failure = "the script runtime did not start";

    RemoteCallWorld()
    {
        // Classes are registered first, then the type registry is finalised and its initialisers
        // run, and the transfers follow. A further module with transfers needs an entry in both
        // groups, as MultiplayerModule has.
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        RegisterScriptingClasses();
        MultiplayerModule::RegisterClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        MultiplayerModule::RegisterTransfers();
        MessageTable::Get().BuildMatrix();
        // Every remote-call method the script classes declare becomes a procedure of the peer.
        MultiplayerModule::InstallServiceSlots();

        ScriptImagePtr user = StartMonoWithBenchAssembly("engine-remote-call-bench", "EngineBenchRemoteCalls.dll", failure);
        if (user == nullptr)
            return;
        const ScriptRuntimeApi& api = GetScriptRuntimeApi();
        // The class index and the native bindings are set up once the user assembly is loaded, and
        // before the behaviour gets its script or a C# loop is invoked.
        ScriptCore::Get()->RebuildNativeClassIndex();
        for (CoreBindingRegistration registration : CoreBindingRegistrationTable())
            registration();
        MultiplayerBindings::RegisterAll();

        failure = "the server did not start with its player";
        NetworkManager::SetEventSink([](const MessageDescriptor&, bool, int32_t) {});
        // The maker has to be in place before the manager is produced and asked for its peer: the
        // unchecked cast to CountingPacketPeer below relies on it.
        NetworkManager::SetPeerMaker(&CountingPacketPeer::Make, &RecordingPacketPeer::Destroy);
        manager = static_cast<NetworkManager*>(ProduceObject(&NetworkManager::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(NetworkManager::GlobalManagerSlot, manager);
        peer = static_cast<CountingPacketPeer*>(&manager->Peer());
        if (manager->StartServer(8, 25000, false) != ConnectResult::Success)
            return;
        // A Hello written by hand takes the place of a real client. It is queued on the peer,
        // Update processes it, and the sender is then expected as player 1, giving the server
        // someone to send calls to.
        PacketBitStream hello;
        VersionMessage{MultiplayerMessageId::Hello, 1}.Write(hello);
        peer->Queue(PeerAddress::FromHostOrder(0x7F000001, 30001),
                    std::vector<uint8_t>(hello.Data(), hello.Data() + hello.BytesUsed()));
        manager->Update();
        if (manager->FindPlayer(1) == nullptr)
            return;

        failure = "the script classes are missing";
        loops = api.FindClass(user, "EngineBench.RemoteCalls", "Loops");
        const ScriptClassPtr targetClass = api.FindClass(user, "EngineBench.RemoteCalls", "Target");
        if (loops == nullptr || targetClass == nullptr)
            return;
        Entity* entity = Entity::CreateWithComponents("Networked", {"Transform"});
        view = static_cast<NetworkView*>(ProduceObject(&NetworkView::typeRecord, 0, Label50, CreateMode::Normal));
        entity->AddComponentInternal(view);
        view->SetViewId(ViewId);
        manager->AddToAllViews(view);
        manager->ListView(view, true);
        // The behaviour sits on the same entity as the view, because a call made on the view is
        // looked up among that entity's behaviours.
        target = static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->AddComponentInternal(target);
        target->SetScriptFromClass(targetClass, nullptr);
        failure = "the behaviour has no remote call Hit";
        // The instance is tested first, so the lookup does not run without one. The lookup also
        // fills method, which both receive benchmarks invoke; any result but 1 leaves the world
        // not ready.
        ready = target->Instance() != nullptr && RemoteCallArguments::FindCallMethod(CallName, *target, method) == 1;
    }

    // The calls the peer took during a C# loop of count sends; 0 when the loop raised.
    uint64_t SendLoop(int32_t count)
    {
        // With one call already recorded, a loop of 100,000 takes the counter from 1 to 100,001
        // and yields 100,000. The count comes from the peer, not from the script's return value,
        // so a call lost on the way shows up.
        const uint64_t before = peer->calls;
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, "Send"));
        invocation.PushObject(ScriptObject::GetOrCreateWrapper(view));
        invocation.PushInt(count);
        ScriptObjectPtr exception = nullptr;
        invocation.InvokeInt(&exception);
        return exception != nullptr ? 0 : peer->calls - before;
    }

    // Asks the script for its count of received calls. The receive benchmark compares the values
    // before and after its loop, so the count need not start at zero.
    int32_t Received()
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, "Received"));
        ScriptObjectPtr exception = nullptr;
        return invocation.InvokeInt(&exception);
    }
};

// The world is built on the first call, so running the packing baseline alone does not start Mono.
// A failed set-up is kept too: later callers see the same failure, with no second attempt.
RemoteCallWorld& TheWorld()
{
    static RemoteCallWorld world;
    return world;
}

// The first sent call's stream, its read offset at the arguments.
struct SentCall {
    PacketBitStream stream;
    // Counted in bits, since Rewind passes it to SkipBits. The 3-bit mode ahead of the arguments
    // means they need not begin on a byte boundary.
    uint32_t argumentsAt = 0;
    bool valid = false;

    explicit SentCall(const std::vector<uint8_t>& bytes) : stream(bytes.data(), static_cast<uint32_t>(bytes.size()))
    {
        NetworkViewId id;
        uint64_t mode = 0;
        // The order of the operands matters: each read moves the stream on, so the id must come
        // before the mode. Empty input stops at the first test, and argumentsAt has meaning only
        // when valid is true.
        valid = !bytes.empty() && id.Read(stream) && stream.ReadUnsigned(mode, 3) && id == ViewId;
        argumentsAt = stream.ReadOffset();
    }
    // Lets one recorded stream be read 100,000 times: back to the start, then past the header to
    // the first argument.
    void Rewind()
    {
        stream.ResetReadOffset();
        stream.SkipBits(argumentsAt);
    }
};

// The world's first sent call, sending one when none was; nothing (the benchmark skipped with
// the reason) when there is none or it does not read back.
std::optional<SentCall> FirstSentCall(RemoteCallWorld& world, benchmark::State& state)
{
    // If the send benchmark ran earlier, its first call is reused. Otherwise a single call is sent
    // here, outside the timed loop.
    if (!world.ready || (world.peer->calls == 0 && world.SendLoop(1) != 1)) {
        state.SkipWithError(world.ready ? "no call was sent" : world.failure);
        return std::nullopt;
    }
    std::optional<SentCall> call(std::in_place, world.peer->first);
    if (!call->valid) {
        state.SkipWithError("the sent call does not read back");
        return std::nullopt;
    }
    return call;
}

void BM_RemoteCallSendOnMono100k(benchmark::State& state)
{
    RemoteCallWorld& world = TheWorld();
    if (!world.ready) {
        state.SkipWithError(world.failure);
        return;
    }
    for (auto _ : state) {
        // One comparison per 100,000 calls, so the check hardly weighs on the timing.
        // SkipWithError does not leave the loop by itself, hence the return.
        if (world.SendLoop(CallCount) != uint64_t(CallCount)) {
            state.SkipWithError("the peer did not take every call");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallCount);
}
BENCHMARK(BM_RemoteCallSendOnMono100k)->Unit(benchmark::kMillisecond);

void BM_Baseline_RemoteCallPackInCpp100k(benchmark::State& state)
{
    for (auto _ : state) {
        uint64_t bytes = 0;
        for (int32_t i = 0; i < CallCount; ++i) {
            PacketBitStream stream;
            NetworkViewId id = ViewId;
            id.Write(stream);
            stream.WriteUnsigned(CallTarget::Others, 3);
            // False makes the serializer write; the unpacking baseline passes true to read with
            // the same calls. The order of the values must match there.
            StateSyncSerializer out(stream, false);
            int32_t number = i;
            float real = 2.5f;
            float place[3] = {1.0f, 2.0f, 3.0f};
            std::string text = CallText;
            out.Serialize(number);
            out.Serialize(real);
            out.SerializeFloats(place, 3);
            out.Serialize(text);
            // Summing the sizes gives the packed streams a visible use, so the compiler cannot
            // drop the work.
            bytes += stream.BytesUsed();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallCount);
}
BENCHMARK(BM_Baseline_RemoteCallPackInCpp100k)->Unit(benchmark::kMillisecond);

void BM_RemoteCallReceiveOnMono100k(benchmark::State& state)
{
    RemoteCallWorld& world = TheWorld();
    std::optional<SentCall> sent = FirstSentCall(world, state);
    if (!sent)
        return;
    SentCall& call = *sent;
    RemoteCallInfo info;
    // Player 1, the one who joined during set-up, is named as the caller.
    info.sender = 1;
    info.viewId = ViewId;
    for (auto _ : state) {
        const int32_t before = world.Received();
        for (int32_t i = 0; i < CallCount; ++i) {
            call.Rewind();
            if (!RemoteCallArguments::ReadCallArgumentsAndInvoke(*world.target, world.method.method, call.stream, info)) {
                state.SkipWithError("a call did not read or raised");
                return;
            }
        }
        // A successful read alone does not prove that the script ran, so its own counter must have
        // grown by exactly CallCount.
        if (world.Received() - before != CallCount) {
            state.SkipWithError("the method did not run for every call");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallCount);
}
BENCHMARK(BM_RemoteCallReceiveOnMono100k)->Unit(benchmark::kMillisecond);

void BM_Baseline_RemoteCallUnpackAndInvokeInCpp100k(benchmark::State& state)
{
    RemoteCallWorld& world = TheWorld();
    std::optional<SentCall> sent = FirstSentCall(world, state);
    if (!sent)
        return;
    SentCall& call = *sent;
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    const ScriptObjectPtr instance = world.target->Instance();
    for (auto _ : state) {
        for (int32_t i = 0; i < CallCount; ++i) {
            call.Rewind();
            StateSyncSerializer in(call.stream, true);
            int32_t number = 0;
            float real = 0.0f;
            float place[3] = {};
            in.Serialize(number);
            in.Serialize(real);
            in.SerializeFloats(place, 3);
            std::string text;
            // The text is decoded straight from the stream that the serializer has been reading,
            // so it must follow the three reads above, which leave the offset at the text.
            PacketStringCodec::Decode(call.stream, text);
            // Mono's calling convention for invocation: value types go in as pointers to their
            // data, the vector as three consecutive floats, while the string goes in as the object
            // itself. A new managed string per call is part of the measured cost.
            void* values[4] = {&number, &real, place,
                               ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size()))};
            ScriptObjectPtr exception = nullptr;
            api.Invoke(world.method.method, instance, values, &exception);
            // IsOk is asked once for the number, the real and the vector together, after the
            // method has been invoked.
            if (exception != nullptr || !in.IsOk()) {
                state.SkipWithError("the direct call raised or the values did not read");
                return;
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallCount);
}
BENCHMARK(BM_Baseline_RemoteCallUnpackAndInvokeInCpp100k)->Unit(benchmark::kMillisecond);

}  // namespace
