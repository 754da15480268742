/*
 * Takes remote calls from a queued packet to a managed method, with ScriptBehaviourTest's fake
 * script runtime at one end and a recording peer at the other. SetUp declares the struct classes,
 * then makes the manager and sets the method hook. A test becomes server or client with
 * StartServerWithPlayers or ConnectAsClient, builds its receivers with CallMethod and
 * MakeViewEntity, queues a call and runs the manager's Update; default bodies log to calls, and
 * what the manager sends lands in the peer's sent list. Both connect helpers clear that list, so
 * it holds what the test itself caused.
 */
#pragma once
// Test helper: the script world of the behaviour tests with the networking structs and the
// remote-call attribute in the core class record, a network manager on a recording peer in its
// slot, and helpers that make an entity with a network view and script behaviours, managed
// argument arrays and received call packets. Everything it changes is restored.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/multiplayer_module.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "modules/network/multiplayer/remote_call_arguments.h"
#include "modules/network/multiplayer/remote_call_method_cache.h"
#include "platform/packet/packet_frames.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_string_codec.h"
#include "platform/script_runtime/script_object_layout.h"
#include "scripting/script_class_info.h"
#include "tests/modules/network/support/recording_packet_peer.h"
#include "tests/scripting/script_behaviour_fixture.h"

class RemoteCallTest : public ScriptBehaviourTest {
protected:
    // 0x7F000001 is 127.0.0.1. ServerAt has to match the address ConnectAsClient connects to, and
    // the client ports those StartServerWithPlayers counts up from 30001; a packet from elsewhere
    // is a stranger's.
    static inline const PeerAddress ServerAt = PeerAddress::FromHostOrder(0x7F000001, 25000);
    static inline const PeerAddress ClientAt = PeerAddress::FromHostOrder(0x7F000001, 30001);
    static inline const PeerAddress SecondAt = PeerAddress::FromHostOrder(0x7F000001, 30002);

    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal failure in the base only leaves its own SetUp, so it has to be asked for here.
        // manager then stays null, which TearDown allows for.
        if (HasFatalFailure())
            return;
        // The cached methods belong to the fake classes of the test before.
        RemoteCallMethodCache::Drop();
        DeclareNetworkClasses();
        NetworkManager::SetPeerMaker(&RecordingPacketPeer::Make, &RecordingPacketPeer::Destroy);
        NetworkManager::SetEventSink([](const MessageDescriptor&, bool, int32_t) {});
        manager = static_cast<NetworkManager*>(ProduceObject(&NetworkManager::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(NetworkManager::GlobalManagerSlot, manager);
        peer = static_cast<RecordingPacketPeer*>(&manager->Peer());
        ScriptClassInfo::SetMethodAttributeHook(&NetworkView::RegisterCallName);
        // Drops what the set-up itself reported, so tests count from zero.
        reports.Clear();
    }
    void TearDown() override
    {
        // The entities go with the start-up; their views find no manager then.
        if (manager != nullptr)
            NativeObject::Destroy(manager);
        NetworkManager::SetPeerMaker(nullptr, nullptr);
        NetworkManager::SetEventSink(nullptr);
        ScriptClassInfo::SetMethodAttributeHook(nullptr);
        RemoteCallMethodCache::Drop();
        ScriptBehaviourTest::TearDown();
    }
    void RegisterMoreClasses() override { MultiplayerModule::RegisterClasses(); }

    void DeclareNetworkClasses()
    {
        // One 8-byte field per started 8 bytes: 4 gives one field, 12 and 16 give two, 24 gives
        // three. valueSize keeps the true size.
        const auto valueStruct = [this](const char* name, uint32_t bytes) {
            const ScriptClassPtr klass = EngineClass(name, fake.CoreClass("ValueType"),
                                                     ScriptFakeClassDeclaration{.isValueType = true, .valueSize = bytes});
            // The fake's boxes hold 8 bytes per field.
            for (uint32_t field = 0; field * 8 < bytes; ++field)
                fake.AddField(klass, ("word" + std::to_string(field)).c_str(),
                              ScriptFakeRuntime::TypeOf(fake.CoreClass("Int64")));
            return klass;
        };
        playerStruct = valueStruct("NetworkPlayer", 4);
        viewIdStruct = valueStruct("NetworkViewID", 12);
        vectorStruct = valueStruct("Vector3f", 12);
        quaternionStruct = valueStruct("Quaternionf", 16);
        infoStruct = valueStruct("NetworkMessageInfo", 24);
        // As large as quaternionStruct but another class, so size alone cannot tell the two apart.
        otherStruct = valueStruct("Rectf", 16);
        CommonScriptClasses& common = core->CommonClasses();
        common.ClassWordRef(4) = fake.CoreClass("String");
        common.ClassWordRef(22) = fake.CoreClass("Single");
        // The record was built before these classes existed.
        CoreScriptClasses::Build();
    }

    // ---- Peers ---------------------------------------------------------------------------
    void StartServerWithPlayers(int32_t count)
    {
        ASSERT_EQ(manager->StartServer(8, 25000, false), ConnectResult::Success);
        for (int32_t i = 0; i < count; ++i)
            peer->Queue(PeerAddress::FromHostOrder(0x7F000001, static_cast<uint16_t>(30001 + i)), HelloPacket());
        manager->Update();
        peer->sent.clear();
    }
    void ConnectAsClient(int32_t ownId)
    {
        ASSERT_EQ(manager->Connect("127.0.0.1", 25000, 0, ""), ConnectResult::Success);
        // Queued in the order a server sends them; one Update handles both.
        peer->Queue(ServerAt, {PacketMessageId::ConnectionAccepted});
        WelcomeMessage welcome;
        welcome.newPlayerId = ownId;
        welcome.batchSize = 50;
        welcome.batches = {4, 5};
        PacketBitStream stream;
        welcome.Write(stream);
        peer->Queue(ServerAt, Bytes(stream));
        manager->Update();
        ASSERT_TRUE(manager->IsClient());
        peer->sent.clear();
    }
    static std::vector<uint8_t> HelloPacket()
    {
        PacketBitStream stream;
        VersionMessage{MultiplayerMessageId::Hello, 1}.Write(stream);
        return Bytes(stream);
    }
    static std::vector<uint8_t> Bytes(const PacketBitStream& stream)
    {
        // A last byte that is partly used is copied whole, so the bit count is lost here;
        // QueueCall has bitCount for that.
        return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed());
    }
    // A received call as the packet library delivers it.
    void QueueCall(const PeerAddress& from, const std::string& name, const std::vector<uint8_t>& arguments,
                   uint64_t time, uint32_t bitCount = 0)
    {
        // 0 stands for all bits: three bytes give 24. A caller passes a count when the arguments
        // end inside a byte, say 17 for two bytes and one bit.
        peer->Queue(from, PacketFrames::EncodeRemoteCall(name, time, arguments.data(),
                                                         bitCount != 0 ? bitCount : static_cast<uint32_t>(arguments.size() * 8)));
    }

    // ---- Objects -------------------------------------------------------------------------
    // An entity with a view of the id and one behaviour per class.
    NetworkView* MakeViewEntity(NetworkViewId id, const std::vector<ScriptClassPtr>& classes)
    {
        Entity* entity = MakeEntity("Networked");
        auto* view = static_cast<NetworkView*>(ProduceObject(&NetworkView::typeRecord, 0, Label50, CreateMode::Normal));
        // The view goes in before the behaviours, and MakeEntity's own component comes before
        // both, so the first behaviour is at index 2.
        entity->AddComponentInternal(view);
        view->SetViewId(id);
        manager->AddToAllViews(view);
        manager->ListView(view, true);
        for (ScriptClassPtr klass : classes)
            AddBehaviour(entity, klass);
        return view;
    }
    // A remote-call method whose body keeps what it was called with.
    ScriptMethodPtr CallMethod(ScriptClassPtr klass, const char* name, std::vector<ScriptClassPtr> parameters,
                               ScriptFakeBody body = {})
    {
        const std::string label = std::string(ScriptClass::Name(klass)) + "." + name;
        // Without a body of its own the method logs its class and name, such as Receiver.Call0.
        // The lambda holds this, so it must not run after the fixture is gone.
        if (!body)
            body = [this, label](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
                calls.push_back(label);
                return nullptr;
            };
        ScriptMethodHandle method = AddMethod(klass, name, std::move(parameters), nullptr, false, std::move(body));
        // The attribute marks the method as callable from the network; a method from plain
        // AddMethod lacks it.
        fake.AddAttribute(method.method, hookedAttribute);
        return method.method;
    }
    ScriptClassPtr ArrayOf(ScriptClassPtr element) { return ScriptArray::ClassOf(element, 1); }

    template <class T>
    ScriptObjectPtr Box(ScriptClassPtr klass, const T& value)
    {
        ScriptObjectPtr box = fake.NewObject(klass);
        // T has to have the layout and size of klass, as nothing here checks it. A 12-byte view id
        // fits because its box has two 8-byte fields.
        std::memcpy(ScriptLayoutBoxedValue(GetScriptObjectLayout(), box), &value, sizeof(T));
        return box;
    }
    ScriptObjectPtr Int(int32_t value) { return Box(fake.CoreClass("Int32"), value); }
    ScriptObjectPtr Float(float value) { return Box(fake.CoreClass("Single"), value); }
    ScriptObjectPtr Text(const std::string& text)
    {
        return reinterpret_cast<ScriptObjectPtr>(ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size())));
    }
    ScriptArrayPtr Arguments(const std::vector<ScriptObjectPtr>& values)
    {
        // Elements are references of 8 bytes, so value types have to be boxed first, with Int,
        // Float or Box.
        ScriptArrayPtr array = ScriptArray::New(root, 8, values.size());
        for (size_t i = 0; i < values.size(); ++i)
            ScriptArray::SetRef(array, i, values[i]);
        return array;
    }
    static int32_t IntAt(void** arguments, int32_t index)
    {
        int32_t value = 0;
        // A value argument arrives as a pointer to the raw value, not to a box. Copying the bytes
        // needs no alignment.
        std::memcpy(&value, arguments[index], sizeof(value));
        return value;
    }
    static RemoteCallInfo InfoAt(void** arguments, int32_t index)
    {
        RemoteCallInfo info;
        std::memcpy(&info, arguments[index], sizeof(info));
        return info;
    }

    NetworkManager* manager = nullptr;
    RecordingPacketPeer* peer = nullptr;
    // These belong to the fake runtime of the running test; DeclareNetworkClasses fills them again
    // for the next one.
    ScriptClassPtr playerStruct = nullptr;
    ScriptClassPtr viewIdStruct = nullptr;
    ScriptClassPtr vectorStruct = nullptr;
    ScriptClassPtr quaternionStruct = nullptr;
    ScriptClassPtr infoStruct = nullptr;
    ScriptClassPtr otherStruct = nullptr;
};
