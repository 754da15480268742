// Animation events through a real animation controller: the sample's turntable / cube fixture
// (tools/spin_controller.h, a stored controller asset over the Idle and Spin clips) played
// frame by frame through the playback stages of the controller's own graph. The clips' events fire on the main thread
// in the frame their state's time passes them, each once, with the controller as the receiver
// and the state's information, and a handler that drops the controller's bindings stops the
// events of the frame's other clips.

#include "modules/animation/controller/animation_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/animation_module.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/clips/animation_event.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "tests/objects/made_objects.h"
#include "tests/support/engine_test_libraries.h"
#include "tools/spin_controller.h"

namespace {

struct Fired {
    std::string function;
    Component* receiver = nullptr;
    uint32_t stateName = 0;
    int32_t frame = 0;
};

std::vector<Fired>& FiredEvents()
{
    static std::vector<Fired> fired;
    return fired;
}
int32_t currentFrame = 0;
// Run by the handler of the event of that name, once.
std::pair<std::string, AnimationController*> dropBindingsOn;

bool RecordEvent(AnimationEvent& event, Component* receiver, AnimationState*, const void* info, const void*)
{
    const auto* state = static_cast<const StateInfoBlock*>(info);
    FiredEvents().push_back({event.functionName.c_str(), receiver, state != nullptr ? state->stateIds[0] : 0,
                             currentFrame});
    if (dropBindingsOn.second != nullptr && dropBindingsOn.first == event.functionName.c_str()) {
        dropBindingsOn.second->ResetState();
        dropBindingsOn.second = nullptr;
    }
    return true;
}

AnimationEvent EventAt(float time, const char* function)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}

constexpr float FrameDelta = 0.1f;

class AnimationControllerEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary animation;
        animation.registerClasses = &AnimationModule::RegisterClasses;
        animation.registerTransfers = &AnimationModule::Initialise;
        animation.shutdown = &AnimationModule::Shutdown;
        options.libraries = {SerializeTestLibrary(), RenderTestLibrary(), animation};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        AnimationClip::SetEventDispatch(&RecordEvent);
        FiredEvents().clear();
        currentFrame = 0;
        dropBindingsOn = {};

        idle = made.Make<AnimationClip>(SpinController::IdleName);
        spin = made.Make<AnimationClip>(SpinController::SpinName);
        ASSERT_TRUE(SpinController::PrepareClip(*idle, SpinController::IdleLength, 0.0f, 0.0f));
        ASSERT_TRUE(SpinController::PrepareClip(*spin, SpinController::SpinLength, 0.0f,
                                                SpinController::SpinDegreesPerSecond));
        asset = made.Make<AnimationControllerAsset>("");
        ASSERT_TRUE(SpinController::FillAsset(*asset, *idle, *spin));

        turntable = Entity::CreateWithComponents(SpinController::ControllerEntityName, {"Transform"});
        cube = Entity::CreateWithComponents(SpinController::AnimatedPath, {"Transform"});
        Transform::SetParent(cube->GetTransform(), turntable->GetTransform(), 0);
        Entity::AddComponentsByName(turntable, {"AnimationController"});
        controller = static_cast<AnimationController*>(
            turntable->QueryComponentByTypeRange(AnimationController::typeRecord));
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override
    {
        DestroyEntityHierarchy(turntable);
        made.DestroyAll();
        AnimationClip::SetEventDispatch(nullptr);
        startup.Stop();
    }

    void Play()
    {
        controller->SetController(asset);
        ASSERT_TRUE(controller->EnsureBound());
        ASSERT_NE(controller->GetGraph(), nullptr);
    }
    void RunFrame()
    {
        ++currentFrame;
        // As the frame does: the graph's time moves, then its evaluate and write stages run, the
        // prepare walk of the first evaluating the state machines.
        controller->GetGraph()->Advance(FrameDelta);
        PlaybackSystem::Get()->RunStage(controller->GetEvaluateStage());
        PlaybackSystem::Get()->RunStage(controller->GetWriteStage());
    }

    EngineTestStartup startup;
    MadeObjects made;
    AnimationClip* idle = nullptr;
    AnimationClip* spin = nullptr;
    AnimationControllerAsset* asset = nullptr;
    Entity* turntable = nullptr;
    Entity* cube = nullptr;
    AnimationController* controller = nullptr;
};

TEST_F(AnimationControllerEventsTest, ClipEventsFireOnceInTheFrameTheirStatesTimePassesThem)
{
    // Idle's at 0.25 s (frame 3); Spin starts at 0.5 s (frame 5) and passes 0.2 s at 0.7 s.
    idle->AddEvent(EventAt(0.25f, "OnIdle"));
    spin->AddEvent(EventAt(0.2f, "OnSpin"));
    Play();
    for (int32_t frame = 0; frame < 9; ++frame)
        RunFrame();
    const std::vector<Fired>& fired = FiredEvents();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].function, "OnIdle");
    EXPECT_EQ(fired[0].frame, 3);
    EXPECT_EQ(fired[0].receiver, static_cast<Component*>(controller));
    EXPECT_EQ(fired[0].stateName, Crc32OfCString(SpinController::IdleName));
    EXPECT_EQ(fired[1].function, "OnSpin");
    EXPECT_EQ(fired[1].frame, 7);
    EXPECT_EQ(fired[1].stateName, Crc32OfCString(SpinController::SpinName));

    controller->SetFireEvents(false);
    for (int32_t frame = 0; frame < 20; ++frame)
        RunFrame();
    EXPECT_EQ(FiredEvents().size(), 2u) << "a controller told not to fire events fires none";
}

TEST_F(AnimationControllerEventsTest, AHandlerThatDropsTheBindingsStopsTheRestOfTheFrame)
{
    // Frame 5 takes the transition: Idle, being left, passes 0.45 s and Spin starts at its
    // event, in that order.
    idle->AddEvent(EventAt(0.45f, "Leaving"));
    spin->AddEvent(EventAt(0.0f, "Entering"));
    Play();
    for (int32_t frame = 0; frame < 4; ++frame)
        RunFrame();
    ASSERT_TRUE(FiredEvents().empty());
    dropBindingsOn = {"Leaving", controller};
    RunFrame();
    ASSERT_EQ(FiredEvents().size(), 1u);
    EXPECT_EQ(FiredEvents()[0].function, "Leaving");

    // Bound again at its next use, from the default state; without the drop both fire in the
    // transition's frame.
    FiredEvents().clear();
    ASSERT_TRUE(controller->EnsureBound());
    for (int32_t frame = 0; frame < 5; ++frame)
        RunFrame();
    ASSERT_EQ(FiredEvents().size(), 2u);
    EXPECT_EQ(FiredEvents()[0].function, "Leaving");
    EXPECT_EQ(FiredEvents()[1].function, "Entering");
    EXPECT_EQ(FiredEvents()[0].frame, FiredEvents()[1].frame);
}

}  // namespace
