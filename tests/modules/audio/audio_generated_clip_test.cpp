// Generated clips on the fake script runtime: the script clip class's read handler fills the
// sound's samples (a sample read once, a stream read on its stream thread, attached to the
// runtime), the position handler hears a stream's moves, and silence stands in for a clip
// without a wrapper, a handler that throws, and handlers taken before a script reload.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_script_classes.h"
#include "modules/audio/script_sample_buffers.h"
#include "platform/audio/audio_voice.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_core.h"
#include "scripting/script_thread.h"
#include "scripting/script_wrapper.h"
#include "tests/modules/audio/sound_test_support.h"
#include "tests/scripting/scripting_test_library.h"

namespace {

using namespace AudioEngine;

// What the fake clip class's handlers saw; its bodies may run on the stream thread.
struct HandlerRecord {
    // Guards the two vectors, which the stream thread may grow while the test reads them. The
    // counters and switches are atomic and need no lock.
    std::mutex lock;
    std::vector<uint32_t> lengths;
    std::vector<int32_t> positions;
    std::atomic<int32_t> reads{0};
    std::atomic<bool> offTheMainThread{false};
    std::atomic<bool> throws{false};
    std::atomic<float> value{0.25f};  // 0: a ramp of the sample index instead
    // Taken when the fixture is constructed, which happens on the thread that runs the test, so
    // handlers can compare their own thread with it.
    std::thread::id mainThread = std::this_thread::get_id();
};

class AudioGeneratedClipTest : public SoundFixture {
protected:
    // The scripting library has to be listed before the engine starts, so it is added here and not
    // in SetUp.
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.libraries.push_back(ScriptingTestLibrary());
    }
    void SetUp() override
    {
        SoundFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the set-up would carry on with an engine that did not start.
        if (HasFatalFailure())
            return;
        // The fake runtime goes in first, because everything after this line makes classes in it
        // or calls through it.
        ASSERT_TRUE(fake.Install());
        InstallScriptBridgeSlots();
        engine = fake.AddImage("EngineCore");
        ScriptClassPtr root = fake.CoreClass("Object");
        ScriptClassPtr engineObject = fake.AddClass(engine, CoreScriptNamespaces::Engine,
                                                    CoreScriptClasses::EngineObjectBaseName, root);
        const ScriptFieldPtr pointer =
            fake.AddField(engineObject, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        // Native code finds an object from its wrapper through this field. The offset is asked
        // from the fake's own layout, so it is right whatever fields come before.
        SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(pointer));
        // The clip class derives from the engine object class and so inherits the pointer field.
        // Its handlers are added before the script core is set up to look classes up.
        clipClass = fake.AddClass(engine, CoreScriptNamespaces::Engine, AudioScriptClasses::ClipClassName, engineObject);
        AddHandlers();

        core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(core, nullptr);
        core->SetAssemblyNames({ScriptCore::CoreAssemblyName});
        core->Images() = {engine};
        core->CommonClasses().ClassWordRef(22) = fake.CoreClass("Single");
        // Done last, when the images and the common classes are in place, since the index is built
        // from what the core knows at this moment.
        core->RebuildNativeClassIndex();
        // Drops whatever the set-up reported, so that tests count only their own messages.
        reports.Clear();
    }
    void TearDown() override
    {
        for (AudioClip* clip : clips)
            NativeObject::Destroy(clip);
        // The clips are destroyed while the script runtime still answers, and the list is emptied
        // so that no dangling pointers stay in it.
        clips.clear();
        // The manager's shared array and the script core go with the start-up, while the fake
        // still answers.
        SoundFixture::TearDown();
        // The cached script classes belong to the fake runtime, so they are dropped after their
        // last user and before the bridge slots are removed.
        AudioScriptClasses::Drop();
        UninstallScriptBridgeSlots();
    }

    void AddHandlers()
    {
        HandlerRecord* seen = &record;
        ScriptFakeMethodDeclaration read;
        read.parameters = {ScriptFakeRuntime::TypeOf(fake.CoreClass("Single[]"))};
        read.body = [seen, this](void*, void** arguments, ScriptObjectPtr* exception) -> ScriptObjectPtr {
            // An object argument is passed as the reference itself, so it is cast directly. The
            // position handler's integer is passed by address and has to be read through a
            // pointer.
            auto array = static_cast<ScriptArrayPtr>(arguments[0]);
            const uint32_t length = ScriptArray::Length(array);
            if (std::this_thread::get_id() != seen->mainThread)
                seen->offTheMainThread = true;
            {
                std::lock_guard<std::mutex> guard(seen->lock);
                seen->lengths.push_back(length);
            }
            // Counted before the throw and before any sample is written, so a handler that throws
            // counts too, and a count of 4 means that the fourth call has begun.
            ++seen->reads;
            if (seen->throws) {
                *exception = fake.NewException("System", "InvalidOperationException", "no samples");
                return nullptr;
            }
            // The samples go straight into the script array's memory. The native side reads the
            // result from there, so nothing has to be returned.
            auto* samples = reinterpret_cast<float*>(ScriptArray::ElementAddress(array, 0, sizeof(float)));
            for (uint32_t index = 0; index < length; ++index)
                samples[index] = seen->value != 0.0f ? seen->value.load() : float(index) / float(length);
            return nullptr;
        };
        fake.AddMethod(clipClass, AudioScriptClasses::ReadHandlerName, read);
        ScriptFakeMethodDeclaration position;
        position.parameters = {ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"))};
        position.body = [seen](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
            std::lock_guard<std::mutex> guard(seen->lock);
            // Runs under the lock like the lengths, as the test thread may be reading the list.
            seen->positions.push_back(*static_cast<int32_t*>(arguments[0]));
            return nullptr;
        };
        fake.AddMethod(clipClass, AudioScriptClasses::PositionHandlerName, position);
    }

    // A clip made as a script makes one: with its wrapper (unless told otherwise), then
    // generated.
    AudioClip& Generated(uint32_t frames, int32_t channels, bool streams, bool wrapped = true)
    {
        auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clips.push_back(clip);
        // The wrapper must exist before the clip is generated. A sample is read during creation,
        // and without a wrapper there is no script object whose handler could be called.
        if (wrapped) {
            EXPECT_NE(ScriptObject::GetOrCreateWrapper(clip), nullptr);
        }
        EXPECT_TRUE(clip->CreateGenerated("generated", frames, channels, 48000, streams));
        return *clip;
    }
    std::vector<float> Samples(AudioClip& clip, uint32_t frames, int32_t channels)
    {
        // Filled with -1 first, so a read that leaves samples untouched cannot pass for silence.
        // The size is frames times channels, for example 300 times 2 is 600.
        std::vector<float> out(size_t(frames) * size_t(channels), -1.0f);
        EXPECT_TRUE(clip.GetData(out.data(), frames, 0));
        return out;
    }
    // Polls about once a millisecond and gives up after 2000 tries, so a stream thread that hangs
    // fails the test instead of blocking it. It returns as soon as the count is reached.
    bool WaitForReads(int32_t count)
    {
        for (int32_t waited = 0; waited < 2000 && record.reads < count; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return record.reads >= count;
    }
    static bool Silent(const std::vector<float>& samples)
    {
        return std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0.0f; });
    }

    ScriptFakeRuntime fake;
    ScriptImagePtr engine = nullptr;
    ScriptClassPtr clipClass = nullptr;
    ScriptCore* core = nullptr;
    // Captures for the fixture's whole life, so errors raised on the stream thread are seen as
    // well.
    ReportCapture reports;
    HandlerRecord record;
    std::vector<AudioClip*> clips;
};

TEST_F(AudioGeneratedClipTest, AGeneratedSampleHoldsWhatTheReadHandlerWroteIntoAnArrayOfTheLengthAsked)
{
    // Zero selects the ramp, in which every sample differs, so a shifted or swapped sample would
    // be noticed.
    record.value = 0.0f;
    AudioClip& clip = Generated(300, 2, false);
    ASSERT_EQ(record.reads, 1) << "a sample is read once, when it is made";
    // The handler gets one array for the whole clip, with the channels interleaved: 300 frames of
    // 2 channels make a length of 600.
    EXPECT_EQ(record.lengths, std::vector<uint32_t>{600u});
    EXPECT_FALSE(record.offTheMainThread);
    const std::vector<float> samples = Samples(clip, 300, 2);
    // The ramp divides the index by the array length, so sample 150 is 0.25. The exact comparison
    // is sound because both sides do the same float division.
    for (size_t index = 0; index < samples.size(); ++index)
        ASSERT_EQ(samples[index], float(index) / 600.0f) << index;
    EXPECT_EQ(CountMode(reports, ReportMode::Error), 0u);
}

TEST_F(AudioGeneratedClipTest, WithoutAHandlerThatRanToItsEndTheClipIsSilent)
{
    struct Case {
        const char* name;
        bool wrapped;
        bool throws;
        bool reported;  // the exception, with its message
    };
    const Case cases[] = {
        {"no script wrapper", false, false, false},
        {"the handler throws", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.Clear();
        // Both settings must be in place before the clip is generated, as the one read happens
        // inside that call.
        record.throws = c.throws;
        record.reads = 0;
        AudioClip& clip = Generated(64, 1, false, c.wrapped);
        // A throwing handler was called once and a clip without a wrapper called none, yet both
        // end up silent. Only the exception is worth a report; a missing wrapper is not an error.
        EXPECT_EQ(record.reads, c.wrapped ? 1 : 0);
        EXPECT_TRUE(Silent(Samples(clip, 64, 1)));
        EXPECT_EQ(reports.Reports().size(), c.reported ? 1u : 0u);
    }
}

TEST_F(AudioGeneratedClipTest, AStreamIsFilledOnItsStreamThreadAttachedToTheRuntimeAndItsMovesReachThePositionHandler)
{
    AudioClip& clip = Generated(48000, 1, true);
    EXPECT_EQ(record.reads, 0) << "a stream reads only while it plays";
    AudioChannelHandle channel = clip.CreateChannel(true);
    ASSERT_FALSE(channel.IsEmpty());
    Sounds().Update();
    ASSERT_NE(channel->channel, nullptr);
    // A pan level of 0 takes the 3D position out of the sound, so the level expected below follows
    // from the pan gains alone.
    ASSERT_EQ(channel->channel->Set3DPanLevel(0.0f), Result::Ok);
    // The channel was created paused. The stream thread starts to read once this lets it play.
    channel->SetOwnerPaused(false);
    ASSERT_TRUE(WaitForReads(4)) << "four chunks are read ahead";
    EXPECT_TRUE(record.offTheMainThread);
    {
        // The stream thread may still be adding lengths, so the list is read under the lock. The
        // extra scope gives the lock back before mixing.
        std::lock_guard<std::mutex> guard(record.lock);
        uint32_t block = 0;
        ASSERT_EQ(manager->GetSystem()->GetDSPBufferSize(&block, nullptr), Result::Ok);
        for (const uint32_t length : record.lengths)
            ASSERT_EQ(length, block) << "one chunk of the mix block's frames, mono";
    }
    float left = 0.0f, right = 0.0f;
    PanGains(0.0f, &left, &right);
    std::vector<float> mixed = Mix(1024);
    // The last value of the mix belongs to the right channel, and the handler wrote 0.25
    // everywhere, so the result is 0.25 times the right gain.
    EXPECT_NEAR(mixed.back(), 0.25f * right, 1e-3f);

    // A move reaches the position handler on the calling thread.
    ASSERT_EQ(channel->channel->SetPosition(1000, TimeUnit::Pcm), Result::Ok);
    {
        // The position is checked with no waiting, because the handler must have run before
        // SetPosition returned.
        std::lock_guard<std::mutex> guard(record.lock);
        EXPECT_EQ(record.positions, std::vector<int32_t>{1000});
    }

    // Handlers taken before a reload of the scripts are not called after it: the stream goes
    // silent, and its moves reach no handler.
    AudioScriptClasses::Drop();
    // Looking the classes up again after the drop imitates a reload. The clip's handlers now come
    // from the earlier lookup and must count as out of date.
    AudioScriptClasses::Get();
    // A new value makes a wrong call audible: if the old handler still ran, the mix would hold
    // 0.75.
    record.value = 0.75f;
    ASSERT_EQ(channel->channel->SetPosition(0, TimeUnit::Pcm), Result::Ok);
    // The count is taken after the move and compared after a pause of 20 milliseconds, which gives
    // the stream thread time to make a call it should not make.
    const int32_t readsAfterReload = record.reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mixed = Mix(2048);
    EXPECT_EQ(record.reads, readsAfterReload);
    // Only the last 512 values have to be silent, as the start of the mix may still carry samples
    // that were read before the reload.
    EXPECT_TRUE(Silent(std::vector<float>(mixed.end() - 512, mixed.end())));
    {
        std::lock_guard<std::mutex> guard(record.lock);
        EXPECT_EQ(record.positions.size(), 1u);
    }
    // The channel is stopped and the manager updated before the thread entries are looked at, so
    // the stream thread has finished its work on this sound.
    channel->Stop();
    Sounds().Update();
    EXPECT_EQ(fake.UnattachedCalls(), 0u) << "the stream thread ran script code only while attached";
    // An entry with thread id 0 is free. One left in use would mean that a thread attached itself
    // to the runtime and never detached.
    for (int32_t entry = 0; entry < ScriptThread::EntryCount; ++entry)
        EXPECT_EQ(ScriptThread::EntryAt(entry).threadId, 0u) << "every attach was undone";
}

TEST_F(AudioGeneratedClipTest, EveryReadSeesOneClipArrayWithItsLengthSetInPlaceUntilALongerReadNeedsANewOne)
{
    ScriptSampleBuffers* buffers = manager->GetScriptSampleBuffers();
    ASSERT_NE(buffers, nullptr);
    // All clips share the one array, so the lock is held for the whole test, as a reader holds it
    // while the array is in use.
    std::lock_guard<std::mutex> guard(buffers->ClipLock());
    ScriptArrayPtr first = buffers->GetClipArray(600);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ScriptArray::Length(first), 600u);
    EXPECT_EQ(buffers->ClipCapacity(), ScriptSampleBuffers::ClipArrayLength);
    // The lengths go up and down on purpose. Asking for 600 after 1 shows that the capacity
    // decides whether the array is reused, not the length it had last.
    for (const uint32_t length : {64u, ScriptSampleBuffers::ClipArrayLength, 1u, 600u}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(buffers->GetClipArray(length), first) << "the same object";
        EXPECT_EQ(ScriptArray::Length(first), length);
    }
    // Eight more than the capacity forces a new array. Its capacity is exactly the length asked
    // for, and it is kept afterwards: a request for 10 only shortens it in place.
    const uint32_t longer = ScriptSampleBuffers::ClipArrayLength + 8;
    ScriptArrayPtr grown = buffers->GetClipArray(longer);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(ScriptArray::Length(grown), longer);
    EXPECT_EQ(buffers->ClipCapacity(), longer);
    EXPECT_EQ(buffers->GetClipArray(10), grown);
    EXPECT_EQ(ScriptArray::Length(grown), 10u);
}

}  // namespace
