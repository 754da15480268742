// The camera registry's order, its changes held while a loop runs, the current camera, the
// display and stereo rules and the frame's rendering step, observed through the per-camera
// callback and the render step.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "runtime/frame_service_slots.h"
#include "tests/render/camera/camera_test_support.h"

namespace {

// Replaces the real render steps with recorders and compares the order in which cameras reach
// them. SetUp registers RecordRender and RecordStereo with the fixture as their context pointer,
// so a render step appends its camera to rendered or stereoRendered. RenderDisplay runs one
// display loop whose callback appends to called and then runs afterCamera when a test has set it,
// which is how a test changes cameras in the middle of a loop. Projectors and render-object
// listeners live in the same registry and are checked through its list and through the listeners'
// own calls.
class CameraRegistryTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        GetCameraRegistry()->SetRenderSteps(&RecordRender, &RecordStereo, this);
    }

    // Static because the registry takes a plain function and a context pointer; self is the
    // fixture that SetUp passed along.
    static void RecordRender(Camera& camera, void* self)
    {
        static_cast<CameraRegistryTest*>(self)->rendered.push_back(&camera);
    }
    static void RecordStereo(Camera& camera, void* self)
    {
        static_cast<CameraRegistryTest*>(self)->stereoRendered.push_back(&camera);
    }
    static void CallAfterCamera(Camera& camera, void* self)
    {
        CameraRegistryTest& test = *static_cast<CameraRegistryTest*>(self);
        // Recorded before the hook runs, so whatever the hook does to the cameras cannot change
        // this entry.
        test.called.push_back(&camera);
        if (test.afterCamera)
            test.afterCamera(camera);
    }

    // One display loop over display 0; the cameras the callback was called for.
    std::vector<Camera*> RenderDisplay(int32_t display = 0)
    {
        // Only called starts afresh with each loop. The rendered and stereoRendered lists keep
        // growing until a test clears them.
        called.clear();
        GetCameraRegistry()->RenderDisplayCameras(display, &CallAfterCamera, this);
        return called;
    }

    std::vector<Camera*> rendered;
    std::vector<Camera*> stereoRendered;
    std::vector<Camera*> called;
    std::function<void(Camera&)> afterCamera;
};

TEST_F(CameraRegistryTest, EqualDepthsRenderInEnablingOrderAfterLowerDepths)
{
    Camera* a = MakeEntityCamera(1.0f);
    Camera* b = MakeEntityCamera(1.0f);
    Camera* c = MakeEntityCamera(0.5f);
    // Depth 0.5 goes first although c was made last; a and b share depth 1 and keep the order they
    // were made in.
    EXPECT_EQ(RenderDisplay(), (std::vector<Camera*>{c, a, b}));
    EXPECT_EQ(rendered, (std::vector<Camera*>{c, a, b}));
    // The last camera rendered stays current once the loop is over.
    EXPECT_EQ(GetCameraRegistry()->GetCurrentCamera(), b);
}

TEST_F(CameraRegistryTest, ChangesDuringALoopWaitForItsEnd)
{
    struct Case {
        const char* name;
        // What the callback after camera a does to camera x (enabled or not at the start).
        bool xEnabledAtStart;
        std::function<void(Camera& x)> change;
        bool xRendersInTheLoop;
        bool xListedAfterwards;
    };
    // A camera that leaves during the loop is still rendered by it, and one that joins waits for
    // the next. Where one callback makes two changes, the later one decides whether x is listed
    // afterwards.
    const Case cases[] = {
        {"disabled during the loop", true, [](Camera& x) { x.SetEnabled(false); }, true, false},
        {"enabled during the loop", false, [](Camera& x) { x.SetEnabled(true); }, false, true},
        {"enabled then disabled", false, [](Camera& x) { x.SetEnabled(true); x.SetEnabled(false); }, false, false},
        {"disabled then enabled", true, [](Camera& x) { x.SetEnabled(false); x.SetEnabled(true); }, true, true},
    };
    for (const Case& test : cases) {
        // Drops the cameras of the previous row. The render steps are set again right after, so
        // the recording does not depend on whether Clear keeps them.
        GetCameraRegistry()->Clear();
        GetCameraRegistry()->SetRenderSteps(&RecordRender, &RecordStereo, this);
        Camera* a = MakeEntityCamera(0.0f);
        // Depth 2 puts x behind a and b, so x has not had its turn when the callback after a
        // changes it.
        Camera* x = MakeEntityCamera(2.0f, test.xEnabledAtStart);
        Camera* b = MakeEntityCamera(1.0f);
        afterCamera = [&](Camera& camera) {
            if (&camera == a)
                test.change(*x);
        };
        // A copy of the list, which the second RenderDisplay below would otherwise clear.
        const std::vector<Camera*> loop = RenderDisplay();
        // Without this the second loop would make the same change again instead of showing what
        // the first one left.
        afterCamera = nullptr;
        const bool xRendered = std::find(loop.begin(), loop.end(), x) != loop.end();
        EXPECT_EQ(xRendered, test.xRendersInTheLoop) << test.name;
        // The change to x must not cost b, the camera between them, its turn.
        EXPECT_TRUE(std::find(loop.begin(), loop.end(), b) != loop.end()) << test.name;
        const std::vector<Camera*> after = RenderDisplay();
        const std::vector<Camera*> expected =
            test.xListedAfterwards ? std::vector<Camera*>{a, b, x} : std::vector<Camera*>{a, b};
        EXPECT_EQ(after, expected) << test.name;
    }
}

TEST_F(CameraRegistryTest, RemovingTheCurrentCameraMakesTheFirstOnScreenCameraCurrent)
{
    Camera* first = MakeEntityCamera(0.0f);
    Camera* second = MakeEntityCamera(1.0f);
    CameraRegistry& registry = *GetCameraRegistry();
    registry.SetCurrentCamera(second);
    second->SetEnabled(false);
    // The registry picks a replacement by itself when the current camera is disabled; with no
    // camera left it falls back to null.
    EXPECT_EQ(registry.GetCurrentCamera(), first);
    first->SetEnabled(false);
    EXPECT_EQ(registry.GetCurrentCamera(), nullptr);
}

TEST_F(CameraRegistryTest, ACameraOfAnInactiveDisplayIsSkippedWithoutItsCallback)
{
    Camera* main = MakeEntityCamera(0.0f);
    Camera* other = MakeEntityCamera(1.0f);
    other->SetTargetDisplay(1);
    EXPECT_EQ(RenderDisplay(0), std::vector<Camera*>{main});
    EXPECT_TRUE(RenderDisplay(1).empty());
    // This covers both loops, since rendered is not cleared between them: the camera on display 1
    // reached neither the callback nor the render step.
    EXPECT_EQ(rendered, std::vector<Camera*>{main});
}

TEST_F(CameraRegistryTest, AStereoCameraRendersOnlyWhenTheVrManagerLetsIt)
{
    // The flag is global, so its value is kept here and put back at the end for the tests that
    // follow.
    const bool running = GetGlobalFlag();
    SetGlobalFlag(true);
    Camera* camera = MakeEntityCamera();
    FakeVrManager vr;
    struct Case {
        const char* name;
        VrManager* manager;
        bool proceeds;
        size_t stereoRenders;
        size_t monoRenders;
    };
    const Case cases[] = {
        // Without a device (and a mono screen) the camera is not a stereo camera.
        {"no VR manager", nullptr, true, 0, 1},
        {"the manager answers false", &vr, false, 0, 0},
        {"the manager answers true", &vr, true, 1, 0},
    };
    for (const Case& test : cases) {
        stereoRendered.clear();
        rendered.clear();
        vr.stereoProceeds = test.proceeds;
        SetVrManager(test.manager);
        // The callback comes in each row, even when the manager refuses and neither render step
        // runs.
        EXPECT_EQ(RenderDisplay(), std::vector<Camera*>{camera}) << test.name;
        EXPECT_EQ(rendered.size(), test.monoRenders) << test.name;
        EXPECT_EQ(stereoRendered.size(), test.stereoRenders) << test.name;
    }
    SetGlobalFlag(running);
}

TEST_F(CameraRegistryTest, ATargetTextureMovesTheCameraOffScreenAndBack)
{
    Camera* camera = MakeEntityCamera();
    RenderTexture* texture = Produce<RenderTexture>();
    CameraRegistry& registry = *GetCameraRegistry();
    camera->SetTargetTexture(texture);
    EXPECT_TRUE(registry.GetOnscreenCameras().empty());
    // The registry lists hold instance ids, not pointers. The camera moves from one list to the
    // other as soon as its target texture changes.
    EXPECT_EQ(registry.GetOffscreenCameras(), std::vector<int32_t>{camera->GetInstanceId()});
    EXPECT_TRUE(RenderDisplay().empty());
    // Display loops pass over a camera with a target texture; this separate call is what renders
    // it.
    registry.RenderOffscreenCameras();
    EXPECT_EQ(rendered, std::vector<Camera*>{camera});
    camera->SetTargetTexture(nullptr);
    EXPECT_EQ(registry.GetOnscreenCameras(), std::vector<int32_t>{camera->GetInstanceId()});
    EXPECT_TRUE(registry.GetOffscreenCameras().empty());
}

TEST_F(CameraRegistryTest, ProjectorsOfTheGeometryQueueOrNoMaterialOrderAs2501)
{
    // 2501 replaces just these two inputs and is no lower limit: 1999 stays 1999 and so still
    // sorts ahead of a projector moved to 2501.
    EXPECT_EQ(ProjectorRenderQueue(2000), 2501);
    EXPECT_EQ(ProjectorRenderQueue(-1), 2501);
    EXPECT_EQ(ProjectorRenderQueue(3000), 3000);
    EXPECT_EQ(ProjectorRenderQueue(1999), 1999);
}

TEST_F(CameraRegistryTest, ProjectorsRunInAscendingQueueAndEqualQueuesInInsertionOrder)
{
    // The registry never looks inside a projector; distinct addresses stand for them.
    char storage[5] = {};
    // The reference may be stored and compared but never read through, as there is no Projector
    // behind it. The order lambda gets the index back by subtracting the start of storage.
    const auto projector = [&](int index) -> Projector& { return *reinterpret_cast<Projector*>(&storage[index]); };
    CameraRegistry& registry = *GetCameraRegistry();
    registry.AddProjector(projector(0), 3000);
    registry.AddProjector(projector(1), 2501);
    registry.AddProjector(projector(2), 3000);
    registry.AddProjector(projector(3), 1000);
    // Projector 1 is already listed with queue 2501. Adding it again makes a second entry and
    // leaves the first where it is.
    registry.AddProjector(projector(1), 4000);
    registry.AddProjector(projector(4), ProjectorRenderQueue(2000));
    const auto order = [&] {
        std::vector<std::pair<int32_t, int>> entries;
        for (const ProjectorEntry& entry : registry.GetProjectors())
            entries.emplace_back(entry.queue, int(reinterpret_cast<char*>(entry.projector) - storage));
        return entries;
    };
    using Order = std::vector<std::pair<int32_t, int>>;
    // Queue 2000 became 2501, so projector 4 lands behind projector 1, which was there first.
    // Projectors 0 and 2 share 3000 in the order they were added.
    EXPECT_EQ(order(), (Order{{1000, 3}, {2501, 1}, {2501, 4}, {3000, 0}, {3000, 2}, {4000, 1}}));

    // One call takes out both entries of projector 1, the one at 2501 and the one at 4000, which
    // leaves four of six.
    registry.RemoveProjector(projector(1));
    EXPECT_EQ(order(), (Order{{1000, 3}, {2501, 4}, {3000, 0}, {3000, 2}}));
    // Removing a projector that is no longer listed changes nothing.
    registry.RemoveProjector(projector(1));
    EXPECT_EQ(order().size(), 4u);
    registry.Clear();
    EXPECT_TRUE(registry.GetProjectors().empty());
}

TEST_F(CameraRegistryTest, RenderObjectListenersSurviveChangesMadeFromTheirOwnCalls)
{
    // The link is the node the registry chains up, so a listener must stay at its address while
    // linked. Its owner pointer leads Run back to the listener.
    struct Listener {
        RenderObjectListener link;
        char name = 0;
        std::vector<char>* calls = nullptr;
        std::function<void()> action;
        static void Run(void* owner)
        {
            Listener& self = *static_cast<Listener*>(owner);
            // Noted before the action, so a listener that unlinks itself still shows up in the
            // walk that called it.
            self.calls->push_back(self.name);
            if (self.action)
                self.action();
        }
    };
    struct Case {
        const char* name;
        // What b's call does to the listeners a, b, c and the unlinked d.
        std::function<void(CameraRegistry&, Listener*)> change;
        std::vector<char> firstWalk;
        std::vector<char> secondWalk;
    };
    // A listener still waiting can be taken out of the running walk. When b links c again, c moves
    // from the waiting ones to the list behind b, so this walk ends with a and b, and the next one
    // calls a, b and c.
    const Case cases[] = {
        {"nothing", nullptr, {'a', 'b', 'c'}, {'a', 'b', 'c'}},
        {"b unlinks itself", [](CameraRegistry&, Listener* l) { ListNode::Unlink(l[1].link); }, {'a', 'b', 'c'}, {'a', 'c'}},
        {"b unlinks c, still waiting", [](CameraRegistry&, Listener* l) { ListNode::Unlink(l[2].link); }, {'a', 'b'}, {'a', 'b'}},
        {"b unlinks a, already called", [](CameraRegistry&, Listener* l) { ListNode::Unlink(l[0].link); }, {'a', 'b', 'c'}, {'b', 'c'}},
        // Each listener goes back just before its call, so d lands between b and c.
        {"b links d", [](CameraRegistry& r, Listener* l) { r.AddRenderObjectListener(l[3].link); }, {'a', 'b', 'c'}, {'a', 'b', 'd', 'c'}},
        {"b links waiting c again", [](CameraRegistry& r, Listener* l) { r.AddRenderObjectListener(l[2].link); }, {'a', 'b'}, {'a', 'b', 'c'}},
    };
    CameraRegistry& registry = *GetCameraRegistry();
    for (const Case& test : cases) {
        std::vector<char> calls;
        Listener listeners[4];
        for (int index = 0; index < 4; ++index) {
            listeners[index].name = char('a' + index);
            listeners[index].calls = &calls;
            listeners[index].link.run = &Listener::Run;
            listeners[index].link.owner = &listeners[index];
        }
        // Only a, b and c are linked; d stays out for the row that links it during the walk.
        for (int index = 0; index < 3; ++index)
            registry.AddRenderObjectListener(listeners[index].link);
        if (test.change)
            listeners[1].action = [&] { test.change(registry, listeners); };

        registry.RunRenderObjectCallbacks();
        EXPECT_EQ(calls, test.firstWalk) << test.name;
        // The second walk must show the list as the first one left it, so b no longer changes
        // anything.
        listeners[1].action = nullptr;
        calls.clear();
        registry.RunRenderObjectCallbacks();
        EXPECT_EQ(calls, test.secondWalk) << test.name;

        // Clearing the registry leaves every listener unlinked, so each may go.
        registry.Clear();
        for (const Listener& listener : listeners)
            EXPECT_FALSE(listener.link.IsInList()) << test.name << " " << listener.name;
        calls.clear();
        registry.RunRenderObjectCallbacks();
        EXPECT_TRUE(calls.empty()) << test.name;
    }
}

TEST_F(CameraRegistryTest, MotionVectorsAreWantedByAnActiveCameraOnly)
{
    Camera* camera = MakeEntityCamera();
    CameraRegistry& registry = *GetCameraRegistry();
    EXPECT_FALSE(registry.AnyCameraWantsMotionVectors());
    // Depth is set as well, so the registry has to test for the motion vector bit and not compare
    // the whole mode.
    camera->SetDepthTextureMode(DepthTextureMode::MotionVectors | DepthTextureMode::Depth);
    EXPECT_TRUE(registry.AnyCameraWantsMotionVectors());
    // The mode is still set; the inactive entity alone takes the camera out of the answer.
    camera->GetEntity()->SetActive(false);
    EXPECT_FALSE(registry.AnyCameraWantsMotionVectors());
}

TEST_F(CameraRegistryTest, TheFrameRendersOffScreenCamerasThenEachActiveDisplay)
{
    Camera* screen = MakeEntityCamera(0.0f);
    Camera* offscreen = MakeEntityCamera(5.0f);
    offscreen->SetTargetTexture(Produce<RenderTexture>());
    Camera* second = MakeEntityCamera(-1.0f);
    second->SetTargetDisplay(1);
    FrameServiceSlots& services = GetFrameServiceSlots();
    // A copy of the global slots, restored after the frame so that the two functions set below do
    // not outlive this test.
    const FrameServiceSlots saved = services;
    services.GetDisplayCount = [] { return 2; };
    services.IsDisplayActive = [](int32_t) { return true; };
    const RenderFrameSlots& render = GetRenderFrameSlots();
    // The slots are function pointers, so the test stops here rather than call an empty one.
    ASSERT_NE(render.PrepareRenderFrame, nullptr);
    ASSERT_NE(render.DrawDisplay, nullptr);
    render.PrepareRenderFrame();
    render.DrawDisplay(0);
    render.DrawDisplay(1);
    services = saved;
    // Depth orders cameras only within one display. The off-screen camera comes first in spite of
    // depth 5, and second comes last in spite of depth -1, because display 1 is drawn after
    // display 0.
    EXPECT_EQ(rendered, (std::vector<Camera*>{offscreen, screen, second}));
}

}  // namespace
