// The frame packet: a packet read back gives the writer's states, and one that does not match
// (cut short, one device record too many or too few, a bad input state) is refused whole with
// one report.

#include "modules/network/cluster/cluster_frame_packet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/modules/network/cluster/cluster_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using ClusterFramePacketTest = ClusterFixture;

std::vector<uint8_t> Packet(NodeStates& node) { return node.Image(); }

TEST_F(ClusterFramePacketTest, APacketReadsBackIntoTheWritersStates)
{
    NodeStates& writer = NewStates(2);
    NodeStates& reader = NewStates(2);
    Change(writer, 7);
    const std::vector<uint8_t> packet = Packet(writer);
    EXPECT_TRUE(ClusterFramePacket::Read(reader.States(), packet.data(), uint32_t(packet.size())));
    EXPECT_EQ(reader.Image(), packet);
    EXPECT_EQ(reader.devices->Added()[1].analog, 7.5f);
    EXPECT_EQ(reader.random.x, writer.random.x);
}

TEST_F(ClusterFramePacketTest, APacketThatDoesNotMatchIsReportedAndChangesNothing)
{
    NodeStates& writer = NewStates(2);
    NodeStates& reader = NewStates(2);
    NodeStates& moreDevices = NewStates(3);
    Change(writer, 4);
    Change(moreDevices, 4);
    const std::vector<uint8_t> packet = Packet(writer);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* fragment;
    };
    std::vector<uint8_t> cut = packet;
    cut.resize(packet.size() - 1);
    std::vector<uint8_t> noRandom(packet.begin(), packet.begin() + 8);
    std::vector<uint8_t> badInput = packet;
    // The first word of the input state is its axis count: far more than the packet holds.
    badInput[16] = 0xFF;
    badInput[17] = 0xFF;
    badInput[18] = 0xFF;
    badInput[19] = 0x7F;
    const std::vector<Case> cases = {
        {"one byte short", cut, "device values"},
        {"an extra record", Packet(moreDevices), "device values"},
        {"no random state", noRandom, "random state"},
        {"a bad input state", badInput, "input state"},
    };
    Change(reader, 9);
    const std::vector<uint8_t> before = reader.Image();
    for (const Case& item : cases) {
        ReportCapture reports;
        EXPECT_FALSE(ClusterFramePacket::Read(reader.States(), item.bytes.data(), uint32_t(item.bytes.size())))
            << item.what;
        EXPECT_EQ(reports.CountContaining({"was not applied", item.fragment}), 1u) << item.what;
        EXPECT_EQ(reader.Image(), before) << item.what;
    }
}

}  // namespace

namespace {

// The seeds of the frame packet's fuzz target, whose readers hold the states of
// cluster_frame_packet_fuzz.cpp (two script-fed devices): a real packet, one cut short and one
// with an extra device record. With ENGINE_WRITE_FUZZ_SEEDS set to a folder
// (fuzz/cluster_frame_packet_corpus) they are also written there.
TEST_F(ClusterFramePacketTest, TheFuzzSeedsReadAsTheyShould)
{
    NodeStates& writer = NewStates(2);
    NodeStates& extra = NewStates(3);
    Change(writer, 6);
    Change(extra, 6);
    const std::vector<uint8_t> real = Packet(writer);
    std::vector<uint8_t> truncated = real;
    truncated.resize(real.size() / 2);
    struct Seed {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    const std::vector<Seed> seeds = {{"real_packet", real, true},
                                     {"truncated_packet", truncated, false},
                                     {"extra_record", Packet(extra), false}};
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        NodeStates& reader = NewStates(2);
        ReportCapture reports;
        EXPECT_EQ(ClusterFramePacket::Read(reader.States(), seed.bytes.data(), uint32_t(seed.bytes.size())),
                  seed.accepted)
            << seed.name;
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        }
    }
}

}  // namespace
