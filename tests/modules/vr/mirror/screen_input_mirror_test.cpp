// The screen and input mirror against a test producer: the block's size and permissions, the
// frame copy and its alpha, the header's size request and its bounds, key and mouse events,
// the reset request, the option's value, closing, and a producer in another process.

#include "modules/vr/mirror/screen_input_mirror.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/startup/command_line.h"
#include "core/startup/global_callbacks.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/texture/screen_manager.h"
#include "objects/global_manager_table.h"
#include "runtime/frame_hook_table.h"
#include "runtime/input_manager.h"
#include "tests/modules/network/transport/printed_lines.h"
#include "tests/modules/vr/mirror/test_producer.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// Each test plays the producer's side of a shared memory block, starts the mirror on it through
// the command line, steps frames by hand and then checks both ends: the block's bytes and the
// engine's input manager. The fixture supplies what a step touches, namely an input manager, a
// screen size, a recording graphics device and a callback that logs resolution requests. A
// producer has to exist before the mirror starts, because the block is opened during module
// initialise. Fields are written before a frame and results are read after it.
constexpr int32_t ScreenWidth = 64;
constexpr int32_t ScreenHeight = 32;
constexpr int32_t InputManagerSlot = 1;
// Differs from both 0 and 255, the values a copied frame holds here, so a byte the mirror wrote
// can't be mistaken for one it left alone.
constexpr uint8_t Untouched = 0xAB;

struct Request {
    int32_t width;
    int32_t height;
    bool fullScreen;
    int32_t refreshRate;
};
// Global because Record is a free function with no fixture to reach; SetUp empties it so that one
// test's requests don't count in the next.
std::vector<Request> requests;
void Record(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate)
{
    requests.push_back(Request{width, height, fullScreen, refreshRate});
}

class ScreenInputMirrorTest : public ::testing::Test {
protected:
    // Start comes first, since it registers the classes the later steps rely on. No test starts
    // the mirror here; that is left to the test body, after its producer has been made.
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary()};
        options.registerClasses = [] { ScreenInputMirror::RegisterClass(); };
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        input = static_cast<InputManager*>(ProduceObject(&InputManager::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(InputManagerSlot, input);
        ScreenManager::Create(ScreenWidth, ScreenHeight);
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
        ScreenInputMirror::ResetStepState();
        requests.clear();
        ScreenInputMirror::SetResolutionRequest(&Record);
    }
    // Takes things down roughly in reverse: the mirror goes while the input manager and device
    // still exist, and the thread's device and the manager slot are cleared before their objects
    // are destroyed, so neither is left pointing at a dead object.
    void TearDown() override
    {
        ScreenInputMirror::ModuleShutdown();
        ScreenInputMirror::SetResolutionRequest(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        ScreenManager::Destroy();
        SetGlobalManager(InputManagerSlot, nullptr);
        NativeObject::Destroy(input);
        static const char* const program[] = {"program"};
        // The command line outlives the fixture. Parsing a bare program name removes the mirror
        // option, which the test without the option depends on whatever order the tests run in.
        CommandLine::Parse(1, program);
        CommandLine::SetBatchMode(false);
        startup.Stop();
    }

    // Starts the mirror on the block as the module's initialise does.
    void StartWith(const std::string& value)
    {
        arguments = {"program", "-" + std::string(ScreenInputMirror::Option), value};
        // Pointers are taken only once the list of strings is complete: a vector that grows or is
        // reassigned may move its strings, and c_str() of a short string moves with it.
        pointers.clear();
        for (const std::string& text : arguments)
            pointers.push_back(text.c_str());
        CommandLine::Parse(int32_t(pointers.size()), pointers.data());
        ScreenInputMirror::ModuleInitialise();
    }
    // Counts the recorded calls by name since SetUp made the device, so the figure adds up over
    // all frames of a test.
    size_t ReadPixelsCalls() const
    {
        size_t count = 0;
        for (const RecordingGraphicsDevice::Call& call : device->calls)
            count += std::string(call.name) == "ReadPixels" ? 1 : 0;
        return count;
    }
    // One engine frame. Clearing the per-frame state first means that a press, release or movement
    // seen afterwards came from this step, and it stays readable until the next call.
    void Frame()
    {
        input->ClearFrameState();
        ScreenInputMirror::FrameStep();
    }

    EngineTestStartup startup;
    InputManager* input = nullptr;
    RecordingGraphicsDevice* device = nullptr;
    // Members rather than locals, so the argument strings and the pointers into them stay valid
    // after StartWith returns.
    std::vector<std::string> arguments;
    std::vector<const char*> pointers;
};

TEST_F(ScreenInputMirrorTest, WithoutTheOptionThereIsNoMirror)
{
    ScreenInputMirror::ModuleInitialise();
    EXPECT_EQ(ScreenInputMirror::Instance(), nullptr);
    EXPECT_EQ(FrameHookTable::Get().GetHook(FrameHookSlot::ScreenInputMirror), nullptr);
    // Passes by returning: the step has to cope with there being no instance.
    ScreenInputMirror::FrameStep();
}

TEST_F(ScreenInputMirrorTest, TheBlockIsMappedWholeAndTheFrameCopiedWithOpaqueAlpha)
{
    // A frame of 1280 x 720 at 4 bytes a pixel takes 3686400 bytes, which leaves 304 for
    // everything else in the block.
    EXPECT_EQ(MirrorBlock::TotalBytes, 3686704u);
    const int32_t number = TestProducer::UniqueNumber(1);
    // The second argument asks for the lock as well; the HasLock and sem_trywait checks below need
    // it.
    TestProducer producer(number, true);
    std::memset(producer.Frame(), Untouched, MirrorBlock::FrameBytes);
    producer.SetSize(ScreenWidth, ScreenHeight);
    StartWith(std::to_string(number));
    ScreenInputMirror* mirror = ScreenInputMirror::Instance();
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->BlockNumber(), number);
    ASSERT_TRUE(mirror->Block()->IsMapped());
    EXPECT_TRUE(mirror->Block()->HasLock());
    EXPECT_NE(FrameHookTable::Get().GetHook(FrameHookSlot::ScreenInputMirror), nullptr);

    Frame();
    // 64 x 32 x 4 gives 8192 bytes. Bytes 0 to 8191 must be black with alpha 255, and byte 8192,
    // the first past the picture, must keep its fill.
    const uint32_t copied = uint32_t(ScreenWidth * ScreenHeight * 4);
    for (uint32_t index = 0; index < copied; ++index)
        ASSERT_EQ(producer.Frame()[index], index % 4 == 3 ? 255 : 0) << index;
    EXPECT_EQ(producer.Frame()[copied], Untouched);
    // The lock is free again for the producer.
    EXPECT_EQ(sem_trywait(producer.Lock()), 0);
    // Gives back what the successful sem_trywait took.
    sem_post(producer.Lock());
}

TEST_F(ScreenInputMirrorTest, ADifferentSizeIsRequestedOnceWindowedAndNothingIsCopiedThatFrame)
{
    const int32_t number = TestProducer::UniqueNumber(2);
    TestProducer producer(number, false);
    std::memset(producer.Frame(), Untouched, 64);
    // Record only logs the request and resizes nothing, so the screen stays at 64 x 32 and the
    // test later moves the header to the screen's size instead.
    producer.SetSize(40, 20);
    producer.Write(MirrorBlock::MouseActionOffset, ScreenInputMirror::ActionNone);
    producer.SetKey(0, 'k', ScreenInputMirror::KeyDown);
    producer.Write(MirrorBlock::KeyCountOffset, 1);
    StartWith(std::to_string(number));
    Frame();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].width, 40);
    EXPECT_EQ(requests[0].height, 20);
    EXPECT_FALSE(requests[0].fullScreen);
    EXPECT_EQ(requests[0].refreshRate, 0);
    EXPECT_EQ(producer.Frame()[0], Untouched);
    EXPECT_EQ(ReadPixelsCalls(), 0u);
    // Input is applied even in a frame whose picture is skipped.
    EXPECT_TRUE(input->IsKeyHeld('k'));
    // Once the screen has the header's size, the frame is copied and nothing requested.
    producer.SetSize(ScreenWidth, ScreenHeight);
    Frame();
    EXPECT_EQ(requests.size(), 1u);
    // Byte 3 is the first pixel's alpha, so 255 in place of the fill shows that the copy ran.
    EXPECT_EQ(producer.Frame()[3], 255);
}

TEST_F(ScreenInputMirrorTest, AHeaderSizeThatDoesNotFitIsReportedOnceAndCopiesNothing)
{
    const int32_t number = TestProducer::UniqueNumber(3);
    TestProducer producer(number, false);
    std::memset(producer.Frame(), Untouched, 64);
    producer.Write(MirrorBlock::MouseActionOffset, ScreenInputMirror::ActionNone);
    StartWith(std::to_string(number));
    struct Case {
        int32_t width;
        int32_t height;
    };
    // Each size fails differently. 1281 x 721 needs 3694404 bytes, just over the limit; zero and
    // negative sides are no picture; INT32_MAX squared wraps to 1 in 32 bits and would look tiny;
    // 3686400 x 1 fits only if the 4 bytes a pixel are forgotten.
    for (const Case& size : {Case{1281, 721}, Case{0, 20}, Case{20, -1}, Case{INT32_MAX, INT32_MAX}, Case{3686400, 1}}) {
        // A fresh capture per size: two frames of the same bad size give one report, and the next
        // bad size is reported anew.
        ReportCapture reports;
        producer.SetSize(size.width, size.height);
        producer.SetKey(0, 'z', ScreenInputMirror::KeyDown);
        producer.Write(MirrorBlock::KeyCountOffset, 1);
        Frame();
        Frame();
        EXPECT_EQ(reports.CountContaining({"does not fit"}), 1u) << size.width << " x " << size.height;
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(producer.Frame()[0], Untouched);
        EXPECT_TRUE(input->IsKeyHeld('z'));
        // Releases 'z', so that the next size has to deliver the key itself to pass.
        input->ResetAll();
    }
    EXPECT_EQ(ReadPixelsCalls(), 0u);
    // The largest frame that fits is still requested.
    producer.SetSize(1280, 720);
    Frame();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].width, 1280);
}

TEST_F(ScreenInputMirrorTest, KeyEventsApplyAtMostThirtyTwoAndTheCountGoesBackToZero)
{
    const int32_t number = TestProducer::UniqueNumber(4);
    TestProducer producer(number, false);
    producer.SetSize(ScreenWidth, ScreenHeight);
    producer.Write(MirrorBlock::MouseActionOffset, ScreenInputMirror::ActionNone);
    StartWith(std::to_string(number));
    // Gives each of the 32 entries its own key code: 0 to 25 are 'a' to 'z', and 26 to 31 start
    // again at 'a' + 100. The last entry, 31, is therefore 'a' + 100 + 5, the code checked below.
    for (uint32_t index = 0; index < MirrorBlock::MaxKeyEvents; ++index)
        producer.SetKey(index, int32_t('a' + index % 26) + (index >= 26 ? 100 : 0), ScreenInputMirror::KeyDown);
    // Far more than the table holds; the step has to stop at 32 entries and still set the count
    // back to 0.
    producer.Write(MirrorBlock::KeyCountOffset, 1000);
    Frame();
    EXPECT_EQ(producer.Read(MirrorBlock::KeyCountOffset), 0);
    EXPECT_TRUE(input->IsKeyHeld('a'));
    EXPECT_TRUE(input->IsKeyHeld('a' + 100 + 5));

    // Up, ignored actions, codes out of range and a negative count.
    producer.SetKey(0, 'a', ScreenInputMirror::KeyUp);
    // 'b' is already held from the first round, so an action of 7 has to leave it held.
    producer.SetKey(1, 'b', 7);
    producer.SetKey(2, KeyCodeCount + 5, ScreenInputMirror::KeyDown);
    producer.SetKey(3, -3, ScreenInputMirror::KeyDown);
    producer.Write(MirrorBlock::KeyCountOffset, 4);
    Frame();
    EXPECT_FALSE(input->IsKeyHeld('a'));
    EXPECT_TRUE(input->IsKeyHeld('b'));
    producer.SetKey(0, 'b', ScreenInputMirror::KeyUp);
    // With a negative count the waiting key-up for 'b' must not be applied, yet the count still
    // returns to 0.
    producer.Write(MirrorBlock::KeyCountOffset, -1);
    Frame();
    EXPECT_TRUE(input->IsKeyHeld('b'));
    EXPECT_EQ(producer.Read(MirrorBlock::KeyCountOffset), 0);
}

TEST_F(ScreenInputMirrorTest, AHeldMouseActionGivesOneEdgeAndThePointerMoves)
{
    const int32_t number = TestProducer::UniqueNumber(5);
    TestProducer producer(number, false);
    producer.SetSize(ScreenWidth, ScreenHeight);
    producer.Write(MirrorBlock::MouseButtonOffset, 1);
    producer.Write(MirrorBlock::MouseActionOffset, ScreenInputMirror::ActionPress);
    producer.Write(MirrorBlock::MouseXOffset, 30);
    producer.Write(MirrorBlock::MouseYOffset, 12);
    StartWith(std::to_string(number));
    const KeyCode button = ScreenInputMirror::MouseButtonKeyBase + 1;
    Frame();
    EXPECT_TRUE(input->IsKeyPressed(button));
    EXPECT_EQ(input->mousePosition.x, 30.0f);
    // The pointer starts from 0, so the first position of 30, 12 is also the first movement.
    EXPECT_EQ(input->mouseDelta.x, 30.0f);
    EXPECT_EQ(input->mouseDelta.y, 12.0f);
    producer.Write(MirrorBlock::MouseXOffset, 25);
    // The block still says press. The button stays held without a second press edge, and moving
    // from 30 to 25 gives -5.
    Frame();
    EXPECT_FALSE(input->IsKeyPressed(button));
    EXPECT_TRUE(input->IsKeyHeld(button));
    EXPECT_EQ(input->mouseDelta.x, -5.0f);
    EXPECT_EQ(input->mouseDelta.y, 0.0f);
    producer.Write(MirrorBlock::MouseActionOffset, ScreenInputMirror::ActionRelease);
    Frame();
    EXPECT_TRUE(input->IsKeyReleased(button));
    // The release action is still in the block too, and likewise gives its edge only once.
    Frame();
    EXPECT_FALSE(input->IsKeyReleased(button));
    EXPECT_FALSE(input->IsKeyHeld(button));
    // A button index that overflows the key codes does nothing.
    producer.Write(MirrorBlock::MouseButtonOffset, INT32_MAX);
    producer.Write(MirrorBlock::MouseActionOffset, ScreenInputMirror::ActionPress);
    Frame();
    EXPECT_FALSE(input->IsAnyKeyPressed());
}

TEST_F(ScreenInputMirrorTest, AResetRequestClearsTheInputAndTheRequest)
{
    const int32_t number = TestProducer::UniqueNumber(6);
    TestProducer producer(number, false);
    producer.SetSize(ScreenWidth, ScreenHeight);
    producer.Write(MirrorBlock::MouseActionOffset, ScreenInputMirror::ActionPress);
    producer.SetKey(0, 'q', ScreenInputMirror::KeyDown);
    producer.Write(MirrorBlock::KeyCountOffset, 1);
    StartWith(std::to_string(number));
    Frame();
    ASSERT_TRUE(input->IsKeyHeld('q'));
    // The reset wins over events waiting in the same frame: 'q' and the mouse button are let go,
    // and the new 'r' is dropped rather than applied after the clearing.
    producer.Write(MirrorBlock::ResetOffset, 1);
    producer.SetKey(0, 'r', ScreenInputMirror::KeyDown);
    producer.Write(MirrorBlock::KeyCountOffset, 1);
    Frame();
    EXPECT_FALSE(input->IsKeyHeld('q'));
    EXPECT_FALSE(input->IsKeyHeld('r'));
    EXPECT_FALSE(input->IsKeyHeld(ScreenInputMirror::MouseButtonKeyBase));
    EXPECT_EQ(producer.Read(MirrorBlock::MouseActionOffset), ScreenInputMirror::ActionNone);
    EXPECT_EQ(producer.Read(MirrorBlock::KeyCountOffset), 0);
    EXPECT_EQ(producer.Read(MirrorBlock::ResetOffset), 0);
}

TEST_F(ScreenInputMirrorTest, AnOptionValueThatIsNotANumberOpensBlockZero)
{
    // Uses the fixed number 0 because that is the block the unreadable value falls back to; it
    // must exist for the mapping to succeed.
    TestProducer producer(0, false);
    StartWith("mirror");
    ASSERT_NE(ScreenInputMirror::Instance(), nullptr);
    EXPECT_EQ(ScreenInputMirror::Instance()->BlockNumber(), 0);
    EXPECT_TRUE(ScreenInputMirror::Instance()->Block()->IsMapped());
}

TEST_F(ScreenInputMirrorTest, ABlockOfAnotherUserOrOpenToOthersIsRefused)
{
    const int32_t number = TestProducer::UniqueNumber(7);
    // Mode 0644: the owner may read and write, everyone else may read. Read access for others is
    // already enough for a refusal.
    TestProducer producer(number, false, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    producer.SetKey(0, 'x', ScreenInputMirror::KeyDown);
    producer.Write(MirrorBlock::KeyCountOffset, 1);
    // Has to be in place before the start, since the refusal is printed while the block is being
    // opened.
    PrintedLines lines;
    StartWith(std::to_string(number));
    EXPECT_EQ(lines.CountContaining({"refused"}), 1u);
    ASSERT_NE(ScreenInputMirror::Instance(), nullptr);
    EXPECT_FALSE(ScreenInputMirror::Instance()->Block()->IsMapped());
    Frame();
    EXPECT_FALSE(input->IsKeyHeld('x'));
    // The count would be 0 had the step handled the block; 1 shows that it was left alone.
    EXPECT_EQ(producer.Read(MirrorBlock::KeyCountOffset), 1);
}

TEST_F(ScreenInputMirrorTest, AfterQuittingTheBlockIsClosedAndTheStepDoesNothing)
{
    const int32_t number = TestProducer::UniqueNumber(8);
    TestProducer producer(number, false);
    producer.SetSize(ScreenWidth, ScreenHeight);
    StartWith(std::to_string(number));
    // Quitting closes the block but keeps the instance, which now answers -1 and null until module
    // shut-down removes it.
    GlobalCallbacks::Get().Invoke<GlobalList::QuitAccepted>();
    EXPECT_EQ(ScreenInputMirror::Instance()->BlockNumber(), -1);
    EXPECT_EQ(ScreenInputMirror::Instance()->Block(), nullptr);
    producer.SetKey(0, 'x', ScreenInputMirror::KeyDown);
    producer.Write(MirrorBlock::KeyCountOffset, 1);
    Frame();
    EXPECT_FALSE(input->IsKeyHeld('x'));
    // TearDown calls this again, so a second shut-down must do no harm.
    ScreenInputMirror::ModuleShutdown();
    EXPECT_EQ(ScreenInputMirror::Instance(), nullptr);
    Frame();
}

TEST_F(ScreenInputMirrorTest, AMirrorDestroyedWithEveryObjectBeforeModuleShutDownIsForgotten)
{
    // Engine shut-down destroys all objects first, then runs the module shut-down list.
    const int32_t number = TestProducer::UniqueNumber(10);
    TestProducer producer(number, false);
    StartWith(std::to_string(number));
    ASSERT_NE(ScreenInputMirror::Instance(), nullptr);
    // Destroying the object itself has to clear the instance pointer; the step and the shut-down
    // below would otherwise use a dead object.
    NativeObject::Destroy(ScreenInputMirror::Instance());
    EXPECT_EQ(ScreenInputMirror::Instance(), nullptr);
    ScreenInputMirror::FrameStep();
    ScreenInputMirror::ModuleShutdown();
    EXPECT_EQ(FrameHookTable::Get().GetHook(FrameHookSlot::ScreenInputMirror), nullptr);
}

TEST_F(ScreenInputMirrorTest, AProducerInAnotherProcessSeesTheFrameAndDrivesTheKeys)
{
    const int32_t number = TestProducer::UniqueNumber(9);
    // Two pipes fix the order: the child writes to ready once the block is filled, and the parent
    // writes to done once it has stepped. The byte's value doesn't matter.
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The producer: makes the block and its lock, asks for the screen's size and a key,
        // then reads the frame under the lock once the engine has stepped.
        int status = 1;
        {
            // Lives in an inner scope so that its destructor runs before _exit, which skips the
            // destructors of locals.
            TestProducer producer(number, true);
            producer.SetSize(ScreenWidth, ScreenHeight);
            producer.Write(MirrorBlock::MouseActionOffset, ScreenInputMirror::ActionNone);
            producer.SetKey(0, 'p', ScreenInputMirror::KeyDown);
            producer.Write(MirrorBlock::KeyCountOffset, 1);
            char byte = 1;
            (void)!write(ready[1], &byte, 1);
            (void)!read(done[0], &byte, 1);
            sem_wait(producer.Lock());
            bool opaque = true;
            for (int32_t pixel = 0; pixel < ScreenWidth * ScreenHeight; ++pixel)
                opaque = opaque && producer.Frame()[pixel * 4 + 3] == 255;
            // 0 means that every pixel was opaque and the key count was cleared; 2 means that
            // either failed.
            status = opaque && producer.Read(MirrorBlock::KeyCountOffset) == 0 ? 0 : 2;
            sem_post(producer.Lock());
        }
        // Leaves without returning into the test runner, so the child runs neither TearDown nor
        // the remaining tests.
        _exit(status);
    }
    char byte = 0;
    // Blocks until the child has made the block; starting the mirror earlier could find nothing to
    // open.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    StartWith(std::to_string(number));
    ASSERT_TRUE(ScreenInputMirror::Instance()->Block()->HasLock());
    Frame();
    EXPECT_TRUE(input->IsKeyHeld('p'));
    ASSERT_EQ(write(done[1], &byte, 1), 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
}

}  // namespace
