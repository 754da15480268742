#include "modules/animation/playback/playback_graph_owner.h"

#include <gtest/gtest.h>

#include "modules/animation/playback/playback_system.h"
#include "objects/native_class_registration.h"
#include "tests/modules/animation/playback/playback_test_support.h"
#include "tests/support/engine_test_libraries.h"

namespace {

// The test's concrete owner: what the animation controller will be, without the animation.
class TestGraphOwner : public PlaybackGraphOwner {
public:
    static constexpr int32_t PersistentId = 1320;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<TestGraphOwner, PlaybackGraphOwner>("TestGraphOwner"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TestGraphOwner(MemoryLabel label, CreateMode mode) : PlaybackGraphOwner(label, mode) {}
    void WillDestroy() override { OnOwnerDestroyed(); }
};

void RegisterPlaybackClasses()
{
    PlaybackGraphOwner::RegisterClass();
    TestGraphOwner::RegisterClass();
}

class PlaybackGraphOwnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary animation;
        animation.registerClasses = &RegisterPlaybackClasses;
        animation.registerTransfers = &PlaybackGraphOwner::RegisterTransfers;
        options.libraries = {SerializeTestLibrary(), animation};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        PlaybackSystem::Create();
    }
    void TearDown() override
    {
        PlaybackSystem::Get()->RunStage(2);
        PlaybackSystem::DestroyInstance();
        startup.Stop();
    }

    TestGraphOwner* MakeOwner()
    {
        return static_cast<TestGraphOwner*>(
            ProduceObject(&TestGraphOwner::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    PlaybackNode* MakeNode() { return NewLabelled<PlaybackNode>(PlaybackLabels::Records); }

    EngineTestStartup startup;
};

TEST_F(PlaybackGraphOwnerTest, TheOwnerIsAnAbstractEnabledComponentOfClass320)
{
    EXPECT_TRUE(PlaybackGraphOwner::typeRecord.HasClassIndex());
    EXPECT_EQ(PlaybackGraphOwner::typeRecord.persistentId, 320);
    EXPECT_EQ(PlaybackGraphOwner::typeRecord.size, int32_t(sizeof(PlaybackGraphOwner)));
    EXPECT_EQ(PlaybackGraphOwner::typeRecord.isAbstract, 1);
    EXPECT_EQ(PlaybackGraphOwner::typeRecord.base, &EnabledComponent::typeRecord);
    TestGraphOwner* owner = MakeOwner();
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(owner->IsEnabled());
    EXPECT_EQ(owner->GetGraph(), nullptr);
    EXPECT_EQ(owner->GetTime(), 0.0);
    EXPECT_EQ(PlaybackGraphOwner::FromInstanceId(owner->GetInstanceId()), owner);
    NativeObject::Destroy(owner);
}

TEST_F(PlaybackGraphOwnerTest, CreateGraphReplacesTheGraphAndItsOutputProcessesTheTreeInStageTwo)
{
    TestGraphOwner* owner = MakeOwner();
    RecordingNode::Log log;
    PlaybackNode* first = NewLabelled<RecordingNode>(PlaybackLabels::Records, log);
    PlaybackNode* second = NewLabelled<RecordingNode>(PlaybackLabels::Records, log);
    owner->SetTimeMode(int32_t(TimeMode::Unscaled));
    EXPECT_EQ(owner->CreateGraph(Handle::Create(first), nullptr), 1);
    PlaybackGraph* graph = owner->GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetTimeMode(), TimeMode::Unscaled);
    EXPECT_EQ(graph->GetStage(), 2);
    EXPECT_TRUE(graph->IsStarted());
    EXPECT_EQ(graph->GetSource(0), first);

    owner->CreateGraph(Handle::Create(second), nullptr);
    EXPECT_EQ(PlaybackSystem::Get()->GetFrameTimeGraphs().Size(), 2u) << "the old one leaves at the next stage";
    log.processed.clear();
    PlaybackSystem::Get()->RunStage(2);
    EXPECT_EQ(PlaybackSystem::Get()->GetFrameTimeGraphs().Size(), 1u);
    EXPECT_EQ(log.processed, (std::vector<const PlaybackNode*>{second}));
    owner->SetTime(2.5);
    EXPECT_EQ(owner->GetTime(), 2.5);

    NativeObject::Destroy(owner);  // removes its graph at once
    EXPECT_EQ(PlaybackSystem::Get()->GetFrameTimeGraphs().Size(), 0u);
    PlaybackSystem::Get()->RequestNodeDestroy(first);
    PlaybackSystem::Get()->RequestNodeDestroy(second);
}

TEST_F(PlaybackGraphOwnerTest, DestroyingANodeBoundToAGraphOutputRemovesTheOwnersGraph)
{
    TestGraphOwner* owner = MakeOwner();
    PlaybackNode* source = MakeNode();
    ASSERT_TRUE(source->AddInputSlot(GraphOutputMarker(), -1));
    owner->CreateGraph(Handle::Create(source), nullptr);
    PlaybackSystem::Get()->RequestNodeDestroy(source);
    EXPECT_EQ(source->GetInput(0), nullptr) << "the marked slot is disconnected";
    PlaybackSystem::Get()->RunStage(2);
    EXPECT_EQ(PlaybackSystem::Get()->GetFrameTimeGraphs().Size(), 0u);
    NativeObject::Destroy(owner);
}

}  // namespace
