// The seeds of the remote-call fuzz target: a selector byte that picks one of its methods, then
// argument bits written by the engine's own writers, complete or cut short or with array counts
// that lie. The test checks which of them a receiver runs; with ENGINE_WRITE_FUZZ_SEEDS set to a
// folder (fuzz/remote_call_corpus) it also writes them there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/modules/network/multiplayer/remote_call_fixture.h"

namespace {

using namespace MultiplayerEncoding;

// method is an index into Signatures() and also the first byte of the written file; bits is the
// rest of it. runs says whether the receiver is expected to call the method.
struct Seed {
    const char* name;
    uint8_t method;
    std::vector<uint8_t> bits;
    bool runs;
};

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop)
{
    // Cutting more than there is leaves nothing; the plain difference would wrap to a huge size.
    bytes.resize(bytes.size() > drop ? bytes.size() - drop : 0);
    return bytes;
}

class RemoteCallSeedsTest : public RemoteCallTest {
protected:
    // The fuzz target's methods, in its order.
    std::vector<std::vector<ScriptClassPtr>> Signatures()
    {
        const auto array = [](ScriptClassPtr element) { return ScriptArray::ClassOf(element, 1); };
        const ScriptClassPtr boolean = fake.CoreClass("Boolean"), byte = fake.CoreClass("Byte");
        const ScriptClassPtr integer = fake.CoreClass("Int32"), real = fake.CoreClass("Single");
        const ScriptClassPtr text = fake.CoreClass("String");
        // The position of a signature is the selector byte, so reordering them would make stored
        // seeds pick other methods. infoStruct comes last where it is used, and takes no bits: the
        // receiver supplies it.
        return {
            {boolean, integer, real, text, infoStruct},
            {playerStruct, viewIdStruct, vectorStruct, quaternionStruct},
            {text, text, text},
            {array(boolean), array(byte)},
            {array(integer), array(real), infoStruct},
            {array(playerStruct), array(viewIdStruct)},
            {array(vectorStruct), array(quaternionStruct)},
            {integer, array(byte), text, array(vectorStruct), viewIdStruct, infoStruct},
        };
    }
};

std::vector<uint8_t> Bits(const std::function<void(PacketBitStream&)>& write)
{
    PacketBitStream stream;
    write(stream);
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed());
}

void Floats(PacketBitStream& stream, uint32_t count)
{
    // 0, 0.5, 1 and so on; seven values end at 3.
    for (uint32_t i = 0; i < count; ++i)
        WriteF32(stream, 0.5f * static_cast<float>(i));
}

TEST_F(RemoteCallSeedsTest, SeedsReadAsTheirArgumentsAllow)
{
    const ScriptClassPtr receiver = ScriptClassNamed("Receiver");
    std::vector<ScriptMethodPtr> methods;
    const std::vector<std::vector<ScriptClassPtr>> signatures = Signatures();
    // Call0 to Call7 sit at the indexes that the seeds name.
    for (size_t i = 0; i < signatures.size(); ++i)
        methods.push_back(CallMethod(receiver, ("Call" + std::to_string(i)).c_str(), signatures[i]));
    NetworkView* view = MakeViewEntity({0, 1, 1}, {receiver});
    Behaviour* behaviour = Behaviour::Cast(view->GetEntity()->GetComponentAtIndex(2));
    ASSERT_NE(behaviour, nullptr);

    const std::vector<uint8_t> scalars = Bits([](PacketBitStream& s) {
        // A single bit, so all later values lie across byte borders.
        s.Write1();
        WriteI32(s, -5);
        WriteF32(s, 2.5f);
        PacketStringCodec::Encode("hello", s);
    });
    const std::vector<uint8_t> structs = Bits([](PacketBitStream& s) {
        WriteI32(s, 3);
        NetworkViewId{2, 9, 1}.Write(s);
        // Three floats for the vector and four for the quaternion.
        Floats(s, 7);
    });
    const std::vector<uint8_t> texts = Bits([](PacketBitStream& s) {
        PacketStringCodec::Encode("a", s);
        // Longer than 255 characters, so its length does not fit in one byte; an empty text
        // follows.
        PacketStringCodec::Encode(std::string(300, 'z'), s);
        PacketStringCodec::Encode("", s);
    });
    // first and second are the counts written, sentFirst and sentSecond the elements that really
    // follow. Where they differ the count lies: (1, 1, 4000000, 1, 1, 2) promises four million
    // bytes and sends two.
    const auto arrays = [](uint32_t first, uint32_t firstBytes, uint32_t second, uint32_t secondBytes,
                           uint32_t sentFirst, uint32_t sentSecond) {
        return Bits([=](PacketBitStream& s) {
            WriteU32(s, first);
            for (uint32_t i = 0; i < sentFirst * firstBytes; ++i)
                WriteU8(s, static_cast<uint8_t>(i));
            WriteU32(s, second);
            for (uint32_t i = 0; i < sentSecond * secondBytes; ++i)
                WriteU8(s, static_cast<uint8_t>(i * 7));
        });
    };
    const std::vector<uint8_t> mixed = Bits([](PacketBitStream& s) {
        WriteI32(s, 11);
        WriteU32(s, 2);
        WriteU8(s, 1);
        WriteU8(s, 2);
        PacketStringCodec::Encode("mix", s);
        WriteU32(s, 1);
        // The one vector counted above; after the view id nothing is written for infoStruct.
        Floats(s, 3);
        NetworkViewId{0, 70, 0}.Write(s);
    });
    // scalars_cut keeps 6 bytes, 48 bits: the Boolean and the integer take 33, which leaves 15 of
    // the 32 the float needs. 0xFFFFFFFF elements of 4 bytes come to more than 32 bits can hold,
    // so the size must not be worked out in 32 bits.
    const std::vector<Seed> seeds = {
        {"scalars", 0, scalars, true},
        {"scalars_cut", 0, Cut(scalars, scalars.size() - 6), false},
        {"structs", 1, structs, true},
        {"structs_cut", 1, Cut(structs, 2), false},
        {"texts", 2, texts, true},
        {"flags_and_bytes", 3, arrays(3, 1, 4, 1, 3, 4), true},
        {"bytes_count_lies", 3, arrays(1, 1, 4000000, 1, 1, 2), false},
        {"numbers", 4, arrays(2, 4, 1, 4, 2, 1), true},
        {"numbers_count_huge", 4, arrays(0xFFFFFFFFu, 4, 0, 4, 1, 0), false},
        {"players_and_ids", 5, arrays(2, 4, 1, 12, 2, 1), true},
        {"ids_count_lies", 5, arrays(0, 4, 3, 12, 0, 2), false},
        {"vectors_and_rotations", 6, arrays(1, 12, 2, 16, 1, 2), true},
        {"rotations_count_lies", 6, arrays(0, 12, 1000, 16, 0, 1), false},
        {"mixed", 7, mixed, true},
        {"mixed_cut", 7, Cut(mixed, 1), false},
        {"empty", 7, {}, false},
    };
    // Null when the variable is not set; the seeds are then checked and not written.
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        // calls has to hold this seed's call alone, as the check below counts it.
        calls.clear();
        PacketBitStream stream(seed.bits.data(), seed.bits.size());
        // Goes straight to the argument reader, past the manager and the view, so what is checked
        // is the arguments alone.
        RemoteCallArguments::ReadCallArgumentsAndInvoke(*behaviour, methods[seed.method], stream, RemoteCallInfo{});
        // Arguments that cannot all be read must stop the call as a whole, not run it with
        // defaults.
        EXPECT_EQ(calls.size(), seed.runs ? 1u : 0u);
        if (folder != nullptr) {
            // The stream creates the file but no folder, so the folder has to exist.
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.put(static_cast<char>(seed.method));
            out.write(reinterpret_cast<const char*>(seed.bits.data()), static_cast<std::streamsize>(seed.bits.size()));
        }
    }
}

}  // namespace

namespace {

// Seeds of the dispatch fuzz target (fuzz/multiplayer_packet_corpus) for the calls the manager
// itself handles: each is [sender index][length][packet], written with
// ENGINE_WRITE_PACKET_FUZZ_SEEDS set to that folder. The senders are the target's: 0 the
// server, 2 a client, 3 a stranger.
TEST(MultiplayerPacketSeeds, CallsOfTheManagerFitTheTargetsFraming)
{
    using namespace MultiplayerEncoding;
    const auto call = [](const char* name, const std::function<void(PacketBitStream&)>& write) {
        PacketBitStream arguments;
        write(arguments);
        // BitsUsed, not whole bytes, so the packet carries the exact length.
        return PacketFrames::EncodeRemoteCall(name, 1000, arguments.Data(), arguments.BitsUsed());
    };
    const auto destroy = call(NetworkManager::DestroyProcedure, [](PacketBitStream& s) { NetworkViewId{0, 60, 0}.Write(s); });
    // One view id is written whatever count says, so 100000 promises far more than follows.
    const auto instantiate = [&](uint32_t count) {
        return call(NetworkManager::InstantiateProcedure, [count](PacketBitStream& s) {
            WriteU32(s, 0);
            // Gives 0, 0x01020304, 0x02040608 and 0x0306090C, four words that differ in their
            // bytes.
            for (int i = 0; i < 4; ++i)
                WriteU32(s, 0x01020304u * static_cast<uint32_t>(i));
            WriteU8(s, 255);
            for (int i = 0; i < 7; ++i)
                WriteF32(s, 1.0f);
            WriteU32(s, count);
            NetworkViewId{0, 51, 0}.Write(s);
        });
    };
    const auto removal = [](int32_t player) {
        PacketBitStream stream;
        RemoveBufferedCallsMessage message;
        message.playerId = player;
        message.groupMask = ~0u;
        message.Write(stream);
        return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed());
    };
    struct PacketSeed {
        const char* name;
        uint8_t sender;
        std::vector<uint8_t> packet;
    };
    const std::vector<PacketSeed> seeds = {
        {"destroy_from_stranger", 3, destroy},
        {"destroy_from_server", 0, destroy},
        {"instantiate_one_view", 2, instantiate(1)},
        {"instantiate_count_lies", 2, instantiate(100000)},
        {"removal_of_another_player", 2, removal(5)},
        {"removal_of_own_calls", 2, removal(-1)},
    };
    const char* folder = std::getenv("ENGINE_WRITE_PACKET_FUZZ_SEEDS");
    for (const PacketSeed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        // The length goes into one byte, so 255 is the limit. It is checked before the folder is
        // looked at, so a run that writes nothing checks it too.
        ASSERT_LT(seed.packet.size(), 256u);
        if (folder == nullptr)
            continue;
        std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
        out.put(static_cast<char>(seed.sender));
        // Lengths above 127 turn negative where char is signed, but the byte written is the same.
        out.put(static_cast<char>(seed.packet.size()));
        out.write(reinterpret_cast<const char*>(seed.packet.data()), static_cast<std::streamsize>(seed.packet.size()));
    }
}

}  // namespace
