/*
 * Gives each test a started engine and takes it down again in a fixed order. SetUp starts the
 * libraries, empties the shared log and then installs the clip-changed hook; the make functions
 * produce objects and remember them; TearDown removes the hooks, destroys the objects and stops
 * the engine last. Messages and hook calls land in one static log, so a test can check their order
 * as well as their number.
 */
#pragma once
// The fixture of the animation clip tests: the object model with the clip's classes and
// transfers, a user class that records the clip-changed messages it gets, the clip-changed
// hook recording into the same log, and stream reads and writes of whole clips.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/clips/animation_messages.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/object_system.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"

// A user of clips: its users list is linked with a clip's, and it logs "message" when told.
class ClipUser : public NamedObject {
public:
    static constexpr int32_t PersistentId = 1074;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<ClipUser, NamedObject>("ClipUser"); }
    static void RegisterHandlers()
    {
        MessageTable::Get().RegisterHandler(typeRecord, ClipChangedMessage, &Handle, nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ClipUser(MemoryLabel label, CreateMode mode) : NamedObject(label, mode), users(this, Label68) {}

    static void Handle(NativeObject*, int32_t, MessageData*) { Log().push_back("message"); }
    // Kept per object, unlike the log, so a test can see which user was loaded and how.
    void OnLoaded(LoadMode mode) override { loadModes.push_back(mode); }
    // Created on first use and shared by every ClipUser, the log outlives a single test, which is
    // why SetUp clears it.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }

    LinkList users;
    std::vector<LoadMode> loadModes;
};

inline std::vector<uint8_t> WriteClip(AnimationClip& clip, uint32_t flags = 0)
{
    BoundWriter writer(flags);
    clip.TransferWrite(writer.transfer);
    return writer.Complete();
}

inline EngineTestLibrary AnimationTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] {
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
    };
    library.registerTransfers = [] { AnimationClip::RegisterTransfers(); };
    return library;
}

class ClipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), AnimationTestLibrary()};
        options.registerClasses = &ClipUser::RegisterClass;
        options.registerHandlers = &ClipUser::RegisterHandlers;
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        // Clearing after the start also drops whatever the start itself logged.
        ClipUser::Log().clear();
        AnimationClip::SetClipChangedHook(&RecordHook);
    }
    void TearDown() override
    {
        // Both are set through static functions and would carry over into the next test. They go
        // first, so destroying the objects below does not call them.
        AnimationClip::SetClipChangedHook(nullptr);
        AnimationClip::SetEventDispatch(nullptr);
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        made.clear();
        startup.Stop();
    }

    static void RecordHook(AnimationClip&, ClipStateNode&) { ClipUser::Log().push_back("hook"); }

    AnimationClip* MakeClip()
    {
        auto* clip = static_cast<AnimationClip*>(
            ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made.push_back(clip);
        return clip;
    }
    ClipUser* MakeUser(AnimationClip& clip)
    {
        auto* user = static_cast<ClipUser*>(ProduceObject(&ClipUser::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // Users go to the front and clips to the back, so TearDown destroys a user before the clip
        // it is linked with. Making clip A, user U, clip B and user V leaves V, U, A, B.
        made.insert(made.begin(), user);
        clip.AddUser(user->users);
        return user;
    }

    static std::vector<uint8_t> Write(AnimationClip& clip, uint32_t flags = 0) { return WriteClip(clip, flags); }
    // Reads every byte, natively or swapped.
    static void Read(AnimationClip& clip, const std::vector<uint8_t>& bytes, bool swapped = false, uint32_t flags = 0)
    {
        BoundReader reader(bytes, flags);
        if (swapped)
            clip.TransferReadSwapped(reader.transfer);
        else
            clip.TransferRead(reader.transfer);
        EXPECT_FALSE(reader.transfer.Failed());
        // A read can succeed and still stop early; the end position catches bytes that were left
        // over.
        EXPECT_EQ(reader.End(), bytes.size()) << "every byte read";
    }

    EngineTestStartup startup;
    // TearDown destroys all of these, so a test that destroys one itself must take it out first.
    std::vector<NativeObject*> made;
};
