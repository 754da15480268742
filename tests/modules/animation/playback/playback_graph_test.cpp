/*
 * Tests a playback graph by itself and under the system that schedules it: its clock, the checks
 * on added outputs, scheduling on start, and the handle to its user object. Destroy frees a graph
 * that was never started at once, while a started one waits for the next stage run, so the tests
 * that call Start run stage 2 at their end.
 */
#include "modules/animation/playback/playback_graph.h"

#include <gtest/gtest.h>

#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "tests/modules/animation/playback/playback_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using PlaybackGraphTest = PlaybackSystemFixture;

PlaybackGraph* NewGraph() { return NewLabelled<PlaybackGraph>(PlaybackLabels::Records); }

TEST_F(PlaybackGraphTest, ANewGraphStartsAtZeroOnStageTwoAndAdvancesByItsDeltas)
{
    PlaybackGraph* graph = NewGraph();
    // A reference, so the later checks see the graph's current values without fetching them again.
    const GraphFrameData& frame = graph->GetFrameData();
    EXPECT_EQ(graph->GetTime(), 0.0);
    EXPECT_EQ(frame.frameId, 0u);
    EXPECT_EQ(frame.threadSafe, 1);
    EXPECT_EQ(graph->GetStage(), 2);
    EXPECT_EQ(graph->GetTimeMode(), TimeMode::Scaled);

    graph->Advance(0.5f);
    graph->Advance(0.5f);
    EXPECT_EQ(graph->GetTime(), 1.0);
    // The time went from 0 to 0.5 to 1.0, so the previous time is that of the first step.
    EXPECT_EQ(frame.previousTime.seconds, 0.5);
    EXPECT_EQ(frame.frameId, 2u);
    // A jump moves the current time alone; the previous time stays at 0.5.
    graph->SetTime(3.0);
    EXPECT_EQ(graph->GetTime(), 3.0);
    EXPECT_EQ(frame.previousTime.seconds, 0.5);
    graph->Destroy();  // never started: freed here (the leak check sees it)
}

TEST_F(PlaybackGraphTest, AnOutputReadsTheSourcesLastPortWhenGivenANegativeOne)
{
    ReportCapture reports;
    RecordingOutput output;
    PlaybackNode* source = MakeNode();
    PlaybackGraph* graph = NewGraph();
    // An output lacking its source or its object is reported and not added.
    graph->AddOutput(nullptr, &output, 0, nullptr);
    graph->AddOutput(source, nullptr, 0, nullptr);
    EXPECT_EQ(graph->GetOutputCount(), 0u);
    EXPECT_EQ(reports.CountContaining({"no source node"}), 1u);
    EXPECT_EQ(reports.CountContaining({"no output object"}), 1u);

    // Raises the frame count to 1 first, so that the reset by AddOutput can be seen.
    graph->Advance(1.0f);
    graph->AddOutput(source, &output, -1, nullptr);
    ASSERT_EQ(graph->GetOutputCount(), 1u);
    EXPECT_EQ(graph->GetPort(0), 0);
    EXPECT_EQ(graph->GetSource(0), source);
    EXPECT_EQ(graph->GetFrameData().frameId, 0u) << "an added output starts the frame count again";
    EXPECT_EQ(source->GetOutput(0), nullptr) << "the marker target changes nothing";
    EXPECT_TRUE(graph->HasSource(source));
    graph->Destroy();
}

TEST_F(PlaybackGraphTest, StartSchedulesOnceFixesTheStageAndTheManualModeUnschedules)
{
    RecordingOutput output;
    PlaybackGraph* graph = NewGraph();
    graph->AddOutput(MakeNode(), &output, -1, nullptr);
    graph->Start();
    graph->Start();
    EXPECT_EQ(System().GetFrameTimeGraphs().Size(), 1u);
    EXPECT_EQ(System().GetParallelEntries(2).Size(), 1u);
    // The graph is already scheduled on stage 2, so the change is ignored.
    graph->SetStage(4);
    EXPECT_EQ(graph->GetStage(), 2);

    graph->SetTimeMode(TimeMode::Manual);
    EXPECT_EQ(System().GetFrameTimeGraphs().Size(), 0u);
    EXPECT_EQ(System().GetParallelEntries(2).Size(), 0u);
    System().UpdateFrameTime();
    // The frame update passed over the unscheduled graph.
    EXPECT_EQ(graph->GetFrameData().frameId, 0u);
    graph->Destroy();
    System().RunStage(2);  // frees it

    PlaybackGraph* manual = NewGraph();
    manual->SetTimeMode(TimeMode::Manual);
    manual->AddOutput(MakeNode(), &output, -1, nullptr);
    manual->Start();
    EXPECT_TRUE(manual->IsStarted());
    EXPECT_EQ(System().GetFrameTimeGraphs().Size(), 0u) << "a manual graph is never scheduled";
    manual->Destroy();
    System().RunStage(2);
}

TEST_F(PlaybackGraphTest, ASecondOutputsUserObjectReplacesTheFirstsHandle)
{
    ScriptFakeRuntime fake;
    ASSERT_TRUE(fake.Install());
    ScriptClassPtr klass = fake.AddClass(fake.AddImage("User"), "", "Holder", nullptr);
    ScriptObjectPtr first = fake.NewObject(klass);
    ScriptObjectPtr second = fake.NewObject(klass);
    RecordingOutput a;
    RecordingOutput b;
    PlaybackGraph* graph = NewGraph();
    graph->AddOutput(MakeNode(), &a, -1, first);
    // Taken after the first handle exists, as the base for the two frees that follow: one on
    // replacement and one on destruction.
    const uint32_t freesBefore = fake.Calls(ScriptRuntimeEntry::FreeHandle);
    graph->AddOutput(MakeNode(), &b, -1, second);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeHandle), freesBefore + 1) << "the first handle is freed";
    graph->Start();
    EXPECT_EQ(graph->GetFrameData().userObject, second);
    graph->Destroy();
    // The remaining handle is freed by Destroy itself, before the stage run that frees the graph.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeHandle), freesBefore + 2);
    System().RunStage(2);
}

}  // namespace
