// The asset archive, archive request, operation and manifest calls on the fake runtime: names
// found in any letter case, loads from an unloaded archive refused before anything loads, an
// empty name loading every object of the type, a failed open read as null (at once and through
// a request), the wait refused off the main thread and inside a background job's completion,
// the class checks skipped on request, the negative priority corrected, an archive
// operation's priority read back, and the manifest's undefined name.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/threads/sleep.h"
#include "core/threads/thread_identity.h"
#include "files/archive/archive_file_system.h"
#include "files/assets/asset_archive.h"
#include "objects/dependency_manifest.h"
#include "objects/object_store_slots.h"
#include "runtime/archive_operation.h"
#include "runtime/background_job_worker.h"
#include "scripting/bindings/async_operation_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_array.h"
#include "scripting/script_wrapper.h"
#include "tests/objects/live_object_classes_scope.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// An operation that keeps what scripts set.
class RecordingOperation : public AsyncOperation {
public:
    void SetPriority(int32_t value) override { priority = value; }
    void SetAllowActivation(bool value) override { allow = value; }
    int32_t GetPriority() const override { return priority; }
    bool AllowsActivation() const override { return allow; }
    int32_t priority = 5;
    bool allow = true;
};

// Starts with one archive, "levels", that has one entry and no storage. It therefore counts as
// unloaded until a test calls AttachStorage.
class AssetArchiveBindingsTest : public BindingTest {
protected:
    // The archive and manifest classes come from the files library, so it joins the libraries the
    // base fixture sets up.
    void AddLibraries(std::vector<EngineTestLibrary>& libraries) override { libraries.push_back(FilesTestLibrary()); }
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal assertion in the base only returns from the base's own SetUp. Without this check
        // the code below would go on with a half-built runtime.
        if (HasFatalFailure())
            return;
        archiveClass = EngineClass("AssetArchive", engineObject);
        manifestClass = EngineClass("DependencyManifest", engineObject);
        openRequestClass = EngineClass("AssetArchiveOpenRequest", asyncOperationClass);
        assetRequestClass = EngineClass("AssetArchiveAssetRequest", asyncOperationClass);
        // The base built this index before the four classes above were added, so it is built again
        // to take them in.
        core->RebuildNativeClassIndex();
        archive = static_cast<AssetArchive*>(
            ProduceObject(&AssetArchive::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(archive, nullptr);
        // The refusal message quotes this name, so the text expected for unloaded archives depends
        // on it.
        archive->SetArchiveName("levels");
        stone = MakeEntity("stone");
        // The entry points at a live entity by its instance id, so a load can be answered without
        // any archive data on disk.
        archive->Entries().emplace(CoreString("textures/stone.png"), AssetArchiveEntry{0, 0, ObjectRef{stone->GetInstanceId()}});
        // The lookups are derived from the entries and have to be rebuilt after an entry is added.
        // Names such as "STONE" are not keys of the entries and are found through them.
        archive->RebuildLookups();
        reports.Clear();
    }
    // gtest calls this also when SetUp stopped early, hence the null check on the archive.
    void TearDown() override
    {
        if (archive != nullptr) {
            // Detaching hands the storage back to the caller, who must release it. This comes
            // before the archive is destroyed, while it can still be asked for it.
            if (ArchiveFileSystem* storage = archive->DetachStorage())
                storage->Release();
            NativeObject::Destroy(archive);
        }
        // This also runs for tests that started no worker, and a second time after a WorkerScope
        // has destroyed it. The base comes last because it takes down the runtime the objects live
        // in.
        DestroyBackgroundJobWorker();
        BindingTest::TearDown();
    }
    // The file system is new and holds no files. Its presence alone turns IsUnloaded from 1 to 0,
    // which is all these tests need from it.
    void AttachStorage() { archive->AttachStorage(NewLabelled<ArchiveFileSystem>(Label54)); }
    // A null array and an empty one both give an empty vector, so a comparison with {} does not
    // tell them apart.
    std::vector<std::string> Texts(ScriptArrayPtr array)
    {
        std::vector<std::string> texts;
        for (uint32_t i = 0; array != nullptr && i < ScriptArray::Length(array); ++i)
            texts.push_back(TextOf(static_cast<ScriptStringPtr>(ScriptArray::GetRef(array, i))));
        return texts;
    }
    ScriptArrayPtr Bytes(const std::vector<uint8_t>& bytes)
    {
        // The element size is 1, so the array's length equals the byte count and one copy fills
        // it.
        ScriptArrayPtr array = ScriptArray::New(fake.CoreClass("Byte"), 1, bytes.size());
        if (!bytes.empty())
            std::memcpy(ScriptArray::ElementAddress(array, 0, 1), bytes.data(), bytes.size());
        return array;
    }

    ScriptClassPtr archiveClass = nullptr;
    ScriptClassPtr manifestClass = nullptr;
    ScriptClassPtr openRequestClass = nullptr;
    ScriptClassPtr assetRequestClass = nullptr;
    // Destroyed by TearDown. It stays null when SetUp stops before producing it.
    AssetArchive* archive = nullptr;
    Entity* stone = nullptr;
};

TEST_F(AssetArchiveBindingsTest, ContainsFindsAPathOrNameInAnyLetterCase)
{
    ScriptObjectPtr self = WrapperOf(archive);
    // The forms that match are the full path, the path in other letter case, the file name without
    // its extension and the file name with it. The result is read as a 32-bit integer but only its
    // low byte carries the answer, so the rest is masked off.
    for (const char* name : {"textures/stone.png", "Textures/Stone.PNG", "STONE", "stone.png"})
        EXPECT_EQ(Call<int32_t>("Engine.Core.AssetArchive::Contains", self, Text(name)) & 0xFF, 1) << name;
    // A name with a folder has to match as a whole path: "other/stone.png" fails although its last
    // part is an entry's file name. The empty name, which loads everything elsewhere, is contained
    // in nothing.
    for (const char* name : {"textures/missing.png", "", "other/stone.png"})
        EXPECT_EQ(Call<int32_t>("Engine.Core.AssetArchive::Contains", self, Text(name)) & 0xFF, 0) << name;
    EXPECT_EQ(Raised(), "");
}

// "stone" is a name the archive knows, so a refusal here can come only from the missing storage
// and not from a failed lookup.
TEST_F(AssetArchiveBindingsTest, LoadsFromAnUnloadedArchiveRaiseBeforeAnythingLoads)
{
    ScriptObjectPtr self = WrapperOf(archive);
    const void* type = TypeHandleOf(entityClass);
    EXPECT_EQ(Call<int32_t>("Engine.Core.AssetArchive::IsUnloaded", self) & 0xFF, 1);
    // The two asynchronous calls must refuse at once as well, giving null and not a request that
    // fails later.
    for (const char* entry : {"Engine.Core.AssetArchive::LoadAsset", "Engine.Core.AssetArchive::LoadAssetAsync",
                              "Engine.Core.AssetArchive::LoadAssetWithSubAssets",
                              "Engine.Core.AssetArchive::LoadAssetWithSubAssetsAsync"}) {
        // The raise ends at the call's boundary as a pending exception, so control returns here
        // with a null result. Raised() then takes the exception, and the next pass starts with
        // none pending.
        EXPECT_EQ(Call<ScriptObjectPtr>(entry, self, Text("stone"), type), nullptr) << entry;
        EXPECT_EQ(Raised(), "InvalidOperationException: The asset archive 'levels' was unloaded: nothing can be "
                            "loaded from it")
            << entry;
    }
    // An unloaded archive lists no names; a loaded one its paths.
    EXPECT_EQ(Texts(Call<ScriptArrayPtr>("Engine.Core.AssetArchive::GetAllAssetNames", self)),
              std::vector<std::string>{});
    // From here on the same archive and wrapper count as loaded, so the changed answers below come
    // from the storage alone.
    AttachStorage();
    EXPECT_EQ(Call<int32_t>("Engine.Core.AssetArchive::IsUnloaded", self) & 0xFF, 0);
    EXPECT_EQ(Texts(Call<ScriptArrayPtr>("Engine.Core.AssetArchive::GetAllAssetNames", self)),
              std::vector<std::string>{"textures/stone.png"});
    // A loaded archive still refuses a null type, and a destroyed one raises null-reference.
    Call<ScriptObjectPtr>("Engine.Core.AssetArchive::LoadAsset", self, Text("stone"), static_cast<const void*>(nullptr));
    // Reading the kind also clears it. The next check therefore cannot pass on the exception left
    // by the null type.
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<ScriptObjectPtr>("Engine.Core.AssetArchive::LoadAsset", DeadWrapper(archiveClass), Text("stone"), type);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // A refusal reaches the script as an exception only. Nothing is written to the log as well.
    EXPECT_EQ(reports.Count(), 0u);
}

// The archive's store is played by the live objects themselves.
TEST_F(AssetArchiveBindingsTest, AnEmptyNameLoadsEveryObjectOfTheTypeAndANameOnlyItsOwn)
{
    const LiveObjectClassesScope store;
    Entity* rock = MakeEntity("rock");
    // The rock has two entries, one for the entity and one for its transform, under file names
    // that differ only in extension. This gives the type filter something to separate.
    archive->Entries().emplace(CoreString("props/rock.prefab"), AssetArchiveEntry{0, 0, ObjectRef{rock->GetInstanceId()}});
    archive->Entries().emplace(CoreString("props/rock.transform"),
                               AssetArchiveEntry{0, 0, ObjectRef{rock->GetTransform()->GetInstanceId()}});
    archive->RebuildLookups();
    AttachStorage();
    ScriptObjectPtr self = WrapperOf(archive);

    // Turns the script array back into native pointers, so the rows compare the very objects and
    // their order, not just how many came back.
    const auto load = [&](const char* name, ScriptClassPtr type) {
        std::vector<NativeObject*> objects;
        ScriptArrayPtr array = Call<ScriptArrayPtr>("Engine.Core.AssetArchive::LoadAssetWithSubAssets", self, Text(name),
                                                    TypeHandleOf(type));
        for (uint32_t i = 0; array != nullptr && i < ScriptArray::Length(array); ++i)
            objects.push_back(ScriptWrapper::NativeObjectOf(static_cast<ScriptObjectPtr>(ScriptArray::GetRef(array, i))));
        return objects;
    };
    // Sorted by path the entries are props/rock.prefab, props/rock.transform and
    // textures/stone.png, so the row for the base class expects rock, its transform, then stone.
    // "rock" with the entity class leaves out the transform entry of the same base name. "stone"
    // with the transform class is empty because the stone's only entry is an entity.
    const struct {
        const char* name;
        ScriptClassPtr type;
        std::vector<NativeObject*> objects;
    } cases[] = {
        {"", entityClass, {rock, stone}},  // in path order
        {"", transformClass, {rock->GetTransform()}},
        {"", engineObject, {rock, rock->GetTransform(), stone}},
        {"rock", entityClass, {rock}},
        {"stone", transformClass, {}},
        {"missing", engineObject, {}},
    };
    for (const auto& row : cases) {
        // The address difference gives the row's index, which tells apart the three rows with an
        // empty name.
        EXPECT_EQ(load(row.name, row.type), row.objects) << "'" << row.name << "' row " << (&row - cases);
        // An unknown name or a type without a match is an ordinary empty result, not an error for
        // the script.
        EXPECT_EQ(Raised(), "") << row.name;
    }
}

TEST_F(AssetArchiveBindingsTest, AFailedOpenGivesNullAtOnceAndThroughItsRequest)
{
    const std::vector<uint8_t> notAnArchive = {'N', 'o', 't', 'A', 'n', 'A', 'r', 'c', 'h', 'i', 'v', 'e', 0, 1, 2};
    // The bytes are present but do not form an archive, so the read itself fails, and the script
    // gets null without an exception.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.AssetArchive::OpenFromMemory", Bytes(notAnArchive), 0u), nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.AssetArchive::OpenFromMemory", ScriptArrayPtr{}, 0u), nullptr);
    // With no bytes at all there is nothing to start, so even the asynchronous call gives null and
    // no request.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.AssetArchive::OpenFromMemoryAsync", ScriptArrayPtr{}, 0u), nullptr);
    EXPECT_EQ(Raised(), "");

    // With bytes to read a request is made, although the open is bound to fail. The failure shows
    // only when the archive is asked for.
    ScriptObjectPtr request =
        Call<ScriptObjectPtr>("Engine.Core.AssetArchive::OpenFromMemoryAsync", Bytes(notAnArchive), 0u);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(fake.ClassNameOf(request), "AssetArchiveOpenRequest");
    // Asking for the archive waits for the open to end. That is why IsDone is read after it, when
    // it must be 1, and not before.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.AssetArchiveOpenRequest::GetArchive", request), nullptr);
    EXPECT_EQ(Call<int32_t>("Engine.Core.AsyncOperation::IsDone", request) & 0xFF, 1);
    EXPECT_EQ(Raised(), "");
    // A lower bound: the two failed reads are expected to report, and whether the null arrays
    // report too is left open.
    EXPECT_GE(reports.Count(), 2u);
    // Drops the reference the script object holds, the step a finaliser would otherwise take.
    Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", request);
}

TEST_F(AssetArchiveBindingsTest, WaitingForAnOpenOffTheMainThreadRaisesInsteadOfWaitingForever)
{
    // An open that was never started: nothing would ever complete it.
    ArchiveMemoryOperation* operation = ArchiveMemoryOperation::Create(0, false);
    ScriptObjectPtr request = AsyncOperationObject::NewOfClass(openRequestClass, operation);
    ASSERT_NE(request, nullptr);
    const uint32_t mainThread = GetMainThreadIdentity();
    // Moving the recorded identity makes the test's own thread count as a foreign one, with no
    // second thread needed. The raise arrives as a pending exception and does not unwind, so the
    // line that puts the identity back is reached.
    SetMainThreadIdentity(mainThread + 1);
    Call<ScriptObjectPtr>("Engine.Core.AssetArchiveOpenRequest::GetArchive", request);
    SetMainThreadIdentity(mainThread);
    EXPECT_EQ(Raised(), "InvalidOperationException: An archive request can be waited for only on the main thread");
    // The completion's reference, which no completion drops here, then the object's.
    operation->Release();
    Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", request);
}

namespace {

// A job whose activation, on the main thread inside the worker's step, runs what the test gives.
class ActivationRunningJob : public AsyncOperation {
public:
    // Takes any callable, so a test can run script calls at exactly the moment the worker
    // completes a job.
    explicit ActivationRunningJob(std::function<void()> run) : onActivate(std::move(run)) {}
    void Activate() override { onActivate(); }
    std::function<void()> onActivate;
};

// The worker a test started goes with the test, also when an assertion ends it.
struct WorkerScope {
    ~WorkerScope() { DestroyBackgroundJobWorker(); }
};

}  // namespace

TEST_F(AssetArchiveBindingsTest, WaitingForAnOpenInsideABackgroundJobsCompletionRaisesInsteadOfWaitingForever)
{
    const WorkerScope worker;
    // Never started: a wait inside the job below would run the worker's step again, which could
    // only find the job that is completing.
    ArchiveMemoryOperation* operation = ArchiveMemoryOperation::Create(0, false);
    ScriptObjectPtr request = AsyncOperationObject::NewOfClass(openRequestClass, operation);
    ASSERT_NE(request, nullptr);
    // Tells a job that never ran, which leaves this text, from one whose call raised nothing,
    // which leaves "".
    std::string raised = "<not run>";
    auto* job = AsyncOperation::Create<ActivationRunningJob>([&] {
        Call<ScriptObjectPtr>("Engine.Core.AssetArchiveOpenRequest::GetArchive", request);
        // Taken inside the job, right after the call, so the text belongs to this wait and nothing
        // stays pending when the worker's step goes on.
        raised = Raised();
    });
    BackgroundJobWorker& jobs = GetBackgroundJobWorker();
    jobs.Enqueue(job);
    // At most 2000 passes with a sleep of 1 ms, so a job that never completes fails the test after
    // about two seconds instead of hanging it.
    for (int attempt = 0; attempt < 2000 && !job->IsDone(); ++attempt) {
        jobs.RunStep(0, AsyncOperation::UnboundedBudget);
        SleepSeconds(0.001);
    }
    ASSERT_TRUE(job->IsDone());
    EXPECT_EQ(raised,
              "InvalidOperationException: An archive request cannot be waited for while a background job completes");
    // The test keeps its reference until here because it still asks the job IsDone after the
    // worker has finished with it.
    job->Release();
    operation->Release();
    Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", request);
}

TEST_F(AssetArchiveBindingsTest, AnOpenRequestToldToSkipClassChecksOpensWithoutThem)
{
    // The second argument turns the class checks on, as the expectation below confirms. Without
    // that the later EXPECT_FALSE would prove nothing.
    ArchiveMemoryOperation* operation = ArchiveMemoryOperation::Create(0, true);
    ScriptObjectPtr request = AsyncOperationObject::NewOfClass(openRequestClass, operation);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(operation->ChecksClasses());
    Call<void>("Engine.Core.AssetArchiveOpenRequest::SkipClassChecks", request);
    EXPECT_EQ(Raised(), "");
    // Read from the native operation itself, so the setting is known to have reached the open and
    // not just the script object.
    EXPECT_FALSE(operation->ChecksClasses());
    operation->Release();
    Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", request);

    // Neither a missing request nor one of an asset load is an open.
    auto* load = AsyncOperation::Create<RecordingOperation>();
    // This object does carry an operation, but one that is not an archive open. It must be refused
    // like a missing one, not be treated as an open.
    ScriptObjectPtr other = AsyncOperationObject::NewOfClass(assetRequestClass, load);
    // In order: no object, an object without an operation, and an object with an operation of the
    // wrong kind.
    for (ScriptObjectPtr missing : {ScriptObjectPtr{}, fake.NewObject(openRequestClass), other}) {
        Call<void>("Engine.Core.AssetArchiveOpenRequest::SkipClassChecks", missing);
        EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);
    }
    Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", other);
}

namespace {

// Says when it goes, so a test can count the references a release dropped.
class DestroyNoticingOperation : public AsyncOperation {
public:
    // Keeps a reference to the caller's flag, which must therefore outlive the operation.
    explicit DestroyNoticingOperation(bool& destroyedFlag) : destroyed(destroyedFlag) {}
    ~DestroyNoticingOperation() override { destroyed = true; }
    bool& destroyed;
};

}  // namespace

TEST_F(AssetArchiveBindingsTest, ReleasingAnOperationObjectTwiceDropsItsReferenceOnce)
{
    bool destroyed = false;
    auto* operation = AsyncOperation::Create<DestroyNoticingOperation>(destroyed);
    // With this reference two are out once the object is made: the test's and the object's. The
    // first ReleaseOperation leaves one and the second must drop none. If it dropped one too, the
    // operation would be gone before the check that it is not destroyed.
    operation->AddReference();
    ScriptObjectPtr self = AsyncOperationObject::New(operation);
    ASSERT_NE(self, nullptr);
    Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", self);
    Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", self);
    EXPECT_EQ(Raised(), "");
    EXPECT_FALSE(destroyed);
    // The release also clears the object's pointer. This makes the second release harmless and
    // lets later calls raise instead of using an operation that may be gone.
    EXPECT_EQ(AsyncOperationObject::OperationOf(self), nullptr);
    Call<int32_t>("Engine.Core.AsyncOperation::IsDone", self);
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);
    // The last reference goes here, which shows that the first release did drop one.
    operation->Release();
    EXPECT_TRUE(destroyed);
}

TEST_F(AssetArchiveBindingsTest, OperationMembersCorrectANegativePriorityAndRefuseAMissingOperation)
{
    auto* operation = AsyncOperation::Create<RecordingOperation>();
    ScriptObjectPtr self = AsyncOperationObject::New(operation);
    ASSERT_NE(self, nullptr);
    Call<void>("Engine.Core.AsyncOperation::SetPriority", self, -3);
    // The field is read directly: -3 arrives at the operation as 0, with one report naming the bad
    // value and no exception.
    EXPECT_EQ(operation->priority, 0);
    EXPECT_EQ(reports.CountContaining({"negative", "-3"}), 1u);
    Call<void>("Engine.Core.AsyncOperation::SetPriority", self, 4);
    EXPECT_EQ(Call<int32_t>("Engine.Core.AsyncOperation::GetPriority", self), 4);
    // 0x100 is not zero as an integer, but its low byte is. A truth value is taken from that byte
    // alone, so this must arrive as false.
    Call<void>("Engine.Core.AsyncOperation::SetAllowActivation", self, 0x100);
    EXPECT_FALSE(operation->allow);
    EXPECT_EQ(Call<int32_t>("Engine.Core.AsyncOperation::GetAllowActivation", self) & 0xFF, 0);
    EXPECT_EQ(Call<int32_t>("Engine.Core.AsyncOperation::IsDone", self) & 0xFF, 0);
    EXPECT_EQ(Raised(), "");
    // From here on self has no operation. It is kept to serve as the released object in the last
    // loop.
    Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", self);

    for (ScriptObjectPtr missing : {ScriptObjectPtr{}, fake.NewObject(asyncOperationClass)}) {
        Call<int32_t>("Engine.Core.AsyncOperation::GetPriority", missing);
        EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);
        Call<ScriptObjectPtr>("Engine.Core.AssetArchiveOpenRequest::GetArchive", missing);
        EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);
    }
    // An archive operation answers the priority it keeps.
    ArchiveStreamOperation* stream = ArchiveStreamOperation::Create("levels", "", false, false);
    ScriptObjectPtr request = AsyncOperationObject::NewOfClass(openRequestClass, stream);
    ASSERT_NE(request, nullptr);
    Call<void>("Engine.Core.AsyncOperation::SetPriority", request, 3);
    EXPECT_EQ(Call<int32_t>("Engine.Core.AsyncOperation::GetPriority", request), 3);
    stream->Release();
    Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", request);

    // The finaliser's entry lets a null object, one without an operation and one already
    // released be.
    for (ScriptObjectPtr released : {ScriptObjectPtr{}, fake.NewObject(asyncOperationClass), self, request})
        Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", released);
    EXPECT_EQ(Raised(), "");
}

TEST_F(AssetArchiveBindingsTest, AnUndefinedManifestNameWarnsNamingItAndWritesZeroBytes)
{
    auto* manifest = static_cast<DependencyManifest*>(
        ProduceObject(&DependencyManifest::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(manifest, nullptr);
    // The manifest refers to archives by number: 0 is "base" and 1 is "level", and "level" depends
    // on {0}. The queries below must turn these numbers back into names.
    manifest->entryNames.Insert(0, InternedString()).second.Assign("base", Label66);
    manifest->entryNames.Insert(1, InternedString()).second.Assign("level", Label66);
    manifest->GetOrAddInfo(0).hash.bytes[0] = 7;
    manifest->GetOrAddInfo(1).dependencies = {0};
    ScriptObjectPtr self = WrapperOf(manifest);

    uint8_t hash[16];
    // A fill that is not zero proves that the call itself writes all 16 bytes for an unknown name,
    // and does not leave the buffer as it was.
    std::memset(hash, 0xAB, sizeof(hash));
    Call<void>("Engine.Core.DependencyManifest::GetArchiveHash", self, Text("nowhere"), static_cast<void*>(hash));
    EXPECT_EQ(std::vector<uint8_t>(hash, hash + 16), std::vector<uint8_t>(16, 0));
    // Fatal on failure, because the next lines read the first report.
    ASSERT_EQ(reports.Count(), 1u);
    // The mode is a set of bits, so the warning bits are masked out before comparing.
    EXPECT_EQ(reports.Reports()[0].mode & ReportMode::Warning, ReportMode::Warning);
    EXPECT_NE(reports.Reports()[0].text.find("nowhere"), std::string::npos);
    // Uses the same buffer, now all zeros, so the 7 can only come from the hash stored for "base".
    Call<void>("Engine.Core.DependencyManifest::GetArchiveHash", self, Text("base"), static_cast<void*>(hash));
    EXPECT_EQ(hash[0], 7);
    EXPECT_EQ(Texts(Call<ScriptArrayPtr>("Engine.Core.DependencyManifest::GetAllDependencies", self, Text("level"))),
              std::vector<std::string>{"base"});
    // The expected list stands in parentheses because the comma between its braces would otherwise
    // split the macro's arguments.
    EXPECT_EQ(Texts(Call<ScriptArrayPtr>("Engine.Core.DependencyManifest::GetAllArchives", self)),
              (std::vector<std::string>{"base", "level"}));
    EXPECT_EQ(Raised(), "");
    // The fixture destroys only its own archive, so the test must destroy the manifest it
    // produced.
    NativeObject::Destroy(manifest);
}

}  // namespace
