// The synchronisation holder and its bindings: what each state answers, the set-up made from
// the command-line options (defaults, the master option winning, the host's configuration, the
// run-in-background switch and the logged command line), and refused options.

#include "modules/network/cluster/cluster_sync_holder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/startup/command_line.h"
#include "modules/network/bindings/cluster_sync_bindings.h"
#include "modules/network/cluster/cluster_sync_module.h"
#include "objects/global_manager_table.h"
#include "runtime/application_lifecycle.h"
#include "runtime/project_settings.h"
#include "tests/modules/network/cluster/cluster_fixture.h"
#include "tests/modules/network/transport/printed_lines.h"
#include "tests/support/report_capture.h"

namespace {

class ClusterSyncHolderTest : public ClusterFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the settings object is produced from a class that its
        // start-up registers.
        ClusterFixture::SetUp();
        settings = static_cast<ProjectSettings*>(
            ProduceObject(&ProjectSettings::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(ProjectSettingsSlot, settings);
    }
    void TearDown() override
    {
        // The holder is uninstalled before it is deleted, so nothing can reach a freed one through
        // Get. It also has to go before the base TearDown, which destroys the states its per-frame
        // object may point to.
        ClusterSyncHolder* holder = ClusterSyncHolder::Get();
        ClusterSyncHolder::Install(nullptr);
        DeleteLabelled(holder, Label81);
        // Replaces the test's options with a bare program name. The array is static, so its text
        // outlives the fixture, unlike the strings in texts.
        static const char* const program[] = {"program"};
        CommandLine::Parse(1, program);
        CommandLine::SetBatchMode(false);
        // The slot is emptied before the settings are destroyed, so the manager table does not
        // keep a dangling pointer.
        SetGlobalManager(ProjectSettingsSlot, nullptr);
        NativeObject::Destroy(settings);
        ClusterFixture::TearDown();
    }

    // Parses the arguments (kept alive here) and makes the holder from them.
    ClusterSyncHolder& HolderFrom(std::vector<std::string> arguments)
    {
        texts = std::move(arguments);
        // The program name takes the first place, as in a real argument list. The insertion must
        // come before the pointers are taken, because it can move the strings and invalidate what
        // c_str returned.
        texts.insert(texts.begin(), "program");
        pointers.clear();
        for (const std::string& text : texts)
            pointers.push_back(text.c_str());
        CommandLine::Parse(int32_t(pointers.size()), pointers.data());
        auto* holder = NewLabelled<ClusterSyncHolder>(Label81);
        // The holder is installed before the options are read. TearDown deletes only the installed
        // one, so a test that calls this again must first remove the earlier holder itself.
        ClusterSyncHolder::Install(holder);
        holder->CreateFromOptions();
        return *holder;
    }

    struct Answers {
        bool master;
        bool desynchronised;
        int32_t index;
    };
    static Answers Bindings()
    {
        // The bindings are static and ask whichever holder is installed, or answer for none.
        return Answers{ClusterSyncBindings::IsMaster(), ClusterSyncBindings::IsDesynchronised(),
                       ClusterSyncBindings::GetNodeIndex()};
    }

    static constexpr int32_t ProjectSettingsSlot = 0;
    ProjectSettings* settings = nullptr;
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

TEST_F(ClusterSyncHolderTest, EachStateAnswersTheScriptsAsItShould)
{
    // No holder: the feature is off.
    Answers off = Bindings();
    EXPECT_FALSE(off.master);
    EXPECT_TRUE(off.desynchronised);
    EXPECT_EQ(off.index, -1);
    // Nothing is checked afterwards: the call only has to come through without a holder.
    ClusterSyncBindings::SetNodeIndex(4);

    // A holder without either option.
    HolderFrom({});
    Answers alone = Bindings();
    // Unlike the case without a holder, a node with no option counts as master, though it is still
    // out of step.
    EXPECT_TRUE(alone.master);
    EXPECT_TRUE(alone.desynchronised);
    EXPECT_EQ(alone.index, -1);
    // There is no slave to take the index, so it stays at -1.
    ClusterSyncBindings::SetNodeIndex(4);
    EXPECT_EQ(ClusterSyncBindings::GetNodeIndex(), -1);
}

TEST_F(ClusterSyncHolderTest, ASlaveAnswersItsIndexAndLosesStepAfterOneTimeOut)
{
    // Both nodes get zero devices, so the master's packet fits the slave's states.
    NodeStates& masterStates = NewStates(0);
    auto master = MakeMaster(1, 3000, masterStates);
    // The values after the option are the node index, the master's address, the slave's own
    // address and the time-out in milliseconds.
    ClusterSyncHolder& holder =
        HolderFrom({"-slaved", "3", "127.0.0.1:" + std::to_string(masterPort), "127.0.0.1:0", "150"});
    ASSERT_NE(holder.Sync(), nullptr);
    // The object made from the options has no states of this test yet, so they must be set before
    // the first step.
    holder.Sync()->SetStates(NewStates(0).States());
    Answers slave = Bindings();
    EXPECT_FALSE(slave.master);
    EXPECT_FALSE(slave.desynchronised);
    EXPECT_EQ(slave.index, 3);
    // Master and slave wait for each other within a step, so they must run at the same time; one
    // after the other on a single thread, the first would wait for a partner that is not stepping.
    std::thread masterThread([&] { master->Step(); });
    holder.Step();
    masterThread.join();
    EXPECT_FALSE(ClusterSyncBindings::IsDesynchronised());
    ReportCapture reports;
    // The master does not step this time, so the slave waits out its 150 ms and gives up.
    holder.Step();
    EXPECT_TRUE(ClusterSyncBindings::IsDesynchronised());
    // A slave takes a new index even after it has lost step.
    ClusterSyncBindings::SetNodeIndex(8);
    EXPECT_EQ(ClusterSyncBindings::GetNodeIndex(), 8);
    // Quitting destroys the per-frame object and keeps the holder.
    ClusterSyncModule::OnQuit();
    EXPECT_EQ(holder.Sync(), nullptr);
    // With the per-frame object gone, the holder answers as one without options does.
    EXPECT_TRUE(ClusterSyncBindings::IsMaster());
}

TEST_F(ClusterSyncHolderTest, TheMasterOptionWinsAndMissingValuesTakeTheirDefaults)
{
    // The switch must be off beforehand, or finding it on at the end would prove nothing.
    ASSERT_FALSE(GetRunInBackground());
    // The capture has to exist before the holder is made, since the command line is logged during
    // that set-up.
    PrintedLines lines;
    ClusterSyncHolder& holder =
        HolderFrom({"-slaved", "1", "127.0.0.1:1", "127.0.0.1:0", "-master", "2", "127.0.0.1:0"});
    ASSERT_NE(holder.Sync(), nullptr);
    EXPECT_TRUE(holder.IsMaster());
    EXPECT_FALSE(holder.IsDesynchronised());
    // Sync returns the common base; the cast is right only because the master option decided the
    // type.
    auto& master = *static_cast<ClusterMaster*>(holder.Sync());
    EXPECT_EQ(master.TimeoutMs(), 1000u);
    NetTransport& transport = master.Node().Transport();
    EXPECT_EQ(transport.GlobalConfig().wakePeriod, 1u);
    EXPECT_EQ(transport.GlobalConfig().maxPacketSize, 3500u);
    const NetTopology& topology = transport.Host(master.Node().hostId)->Topology();
    // The connection limit is the slave count given after the option.
    EXPECT_EQ(topology.defaultConnections, 2u);
    const NetConnectionConfig& config = topology.defaultConfig;
    EXPECT_EQ(config.packetSize, 3500u);
    EXPECT_EQ(config.fragmentSize, 3000u);
    EXPECT_EQ(config.disconnectTimeout, 100000u);
    EXPECT_EQ(config.use64BitAcks, 1u);
    EXPECT_EQ(config.minUpdateInterval, 1u);
    // A fatal check, because the lines below index three channel entries.
    ASSERT_EQ(config.channelCount, 3u);
    EXPECT_EQ(config.channelKinds[0], 3u);
    EXPECT_EQ(config.channelKinds[1], 3u);
    EXPECT_EQ(config.channelKinds[2], 4u);
    EXPECT_TRUE(GetRunInBackground());
    EXPECT_EQ(lines.CountContaining({"-master"}), 1u) << "the command line is logged";
}

TEST_F(ClusterSyncHolderTest, GivenValuesReplaceTheDefaults)
{
    // The dash fills the optional place between the address and the time-out, so that 250, 1800
    // and 900 land on time-out, packet size and fragment size.
    ClusterSyncHolder& holder = HolderFrom({"-master", "1", "127.0.0.1:0", "-", "250", "1800", "900"});
    ASSERT_NE(holder.Sync(), nullptr);
    auto& master = *static_cast<ClusterMaster*>(holder.Sync());
    EXPECT_EQ(master.TimeoutMs(), 250u);
    const NetConnectionConfig& config = master.Node().Transport().Host(master.Node().hostId)->Topology().defaultConfig;
    EXPECT_EQ(config.packetSize, 1800u);
    EXPECT_EQ(config.fragmentSize, 900u);
}

TEST_F(ClusterSyncHolderTest, OptionsThatCannotBeUsedMakeNoSetUp)
{
    // It would parse (the text after the last '/'), but is longer than 127 bytes.
    const std::string longAddress = std::string(120, '/') + "127.0.0.1:7000";
    // In order: no values, no address, a count that is not a number, a host name, no address for
    // the slave itself, an address of 134 bytes, and a time-out that is not a number.
    const std::vector<std::vector<std::string>> refused = {
        {"-master"},
        {"-master", "2"},
        {"-master", "two", "127.0.0.1:0"},
        {"-master", "1", "localhost:0"},
        {"-slaved", "0", "127.0.0.1:7000"},
        {"-slaved", "0", longAddress, "127.0.0.1:0"},
        {"-slaved", "0", "127.0.0.1:7000", "127.0.0.1:0", "soon"},
    };
    for (const std::vector<std::string>& arguments : refused) {
        ReportCapture reports;
        ClusterSyncHolder& holder = HolderFrom(arguments);
        EXPECT_EQ(holder.Sync(), nullptr) << arguments.back();
        EXPECT_GE(reports.Count(), 1u) << arguments.back();
        // Each holder is removed before the next one is installed; the last round leaves none for
        // TearDown to find.
        ClusterSyncHolder::Install(nullptr);
        DeleteLabelled(&holder, Label81);
    }
}

}  // namespace
