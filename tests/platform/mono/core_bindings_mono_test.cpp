// The core binding files on the installed Mono, driven from C# as scripts call them: every
// declared native call registered exactly once, and what only a real runtime shows (strings,
// arrays, wrappers, exceptions, the fast component query's slot, coroutine objects, archive
// loads by the type's handle).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "files/archive/archive_file_system.h"
#include "files/assets/asset_archive.h"
#include "files/local_cache/file_cache.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "core/threads/thread_identity.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/tag_layer_manager.h"
#include "scripting/json/script_json.h"
#include "modules/animation/animation_module.h"
#include "modules/audio/audio_module.h"
#include "modules/navigation/navigation_module.h"
#include "modules/particles/particles_module.h"
#include "modules/network/bindings/cluster_sync_bindings.h"
#include "modules/network/bindings/multiplayer_bindings.h"
#include "modules/network/bindings/peripheral_bindings.h"
#include "modules/network/bindings/net_bind.h"
#include "modules/network/multiplayer/network_bit_stream_object.h"
#include "modules/network/multiplayer/state_sync_serializer.h"
#include "modules/vr/bindings/vr_bindings.h"
#include "modules/physics2d/physics2d_module.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/terrain/terrain_module.h"
#include "modules/text/text_bindings.h"
#include "modules/ui/canvas/ui_canvas_module.h"
#include "modules/web/analytics/analytics_session.h"
#include "modules/web/bindings/analytics_bindings.h"
#include "modules/web/bindings/script_download_bindings.h"
#include "modules/web/bindings/web_download_bindings.h"
#include "modules/web/bindings/web_request_bindings.h"
#include "objects/native_object.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "platform/script_runtime/script_native_call.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/texture/screen_manager.h"
#include "math/spherical_harmonics_l2.h"
#include "render/bindings/render_bindings.h"
#include "render/render_settings.h"
#include "runtime/background_job_worker.h"
#include "runtime/scene_manager.h"
#include "runtime/splash_screen.h"
#include "runtime/user_authorization.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "scripting/text_asset.h"
#include "tests/objects/live_object_classes_scope.h"
#include "tests/platform/mono/mono_script_world_fixture.h"

namespace {

// Starts a script world with the native calls of the core and of many modules, then lets C# cases
// exercise them and compares what they return. SetUp first fills the module initialiser slots and
// binding lists, then starts the world through the base, and only then makes the managers the
// cases need. The Run helpers invoke a method of BindingCases and turn its result into an object,
// text or an integer. Each test prepares its native state, runs one or more cases and undoes its
// own changes to global state. TearDown removes the managers before the base closes the world.
class CoreBindingsMonoTest : public MonoScriptWorldTest {
protected:
    CoreBindingsMonoTest() : MonoScriptWorldTest("EngineTestBindings.dll", "EngineTests.Bindings")
    {
        // Recording is switched on in the constructor, which GoogleTest runs before SetUp, so that
        // registrations made during start-up are caught for the exactly-once test.
        RecordRegistrations();
    }

    // Order matters here: the slots and lists must be filled before the base SetUp starts the
    // engine, while the managers are produced after it, once their classes can be made.
    void SetUp() override
    {
        // The JSON module in its place, as the shell puts it there: its static initialiser
        // registers the JSON script calls, which the core assembly declares.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::JsonScriptSerialization, &ScriptJson::RegisterStatics);
        // The animation module likewise, for the playback calls the core assembly declares.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Animation, &AnimationModule::StaticInitialise);
        // And the audio module's calls, without its classes (no audio system is started here).
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Audio, [] {
            // Without a callback table there is nothing to register with and the initialiser does
            // nothing; the exactly-once test would then show the calls as missing. The other
            // lambdas below follow the same pattern.
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&AudioModule::RegisterBindings);
        });
        // And the particle module's calls, without its classes.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Particles, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&ParticlesModule::RegisterBindings);
        });
        // And the 2D physics module, for its calls.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Physics2D, &Physics2D::ModuleInit);
        // And the 3D physics module's calls, without its classes (Bullet is not started here).
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Physics3D, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics3DBindings::RegisterAll);
        });
        // And the terrain module's calls, without its classes' start-up.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Terrain, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&TerrainModule::RegisterBindings);
        });
        // The terrain and wheel colliders' and the cloth's calls come with their own modules.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::TerrainCollider, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics3DBindings::RegisterTerrainCollider);
        });
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Vehicles, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics3DBindings::RegisterWheelCollider);
        });
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Cloth, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics3DBindings::RegisterCloth);
        });
        // And the text module's calls, without its classes (their render bases are not started here).
        SetModuleStaticInitialiser(ModuleStaticInitialiser::FontsAndText, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&TextBindings::RegisterAll);
        });
        // And the UI library's calls, without the canvas classes.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::UiCanvas, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&UICanvasModule::RegisterNativeCalls);
        });
        // And the web module's calls, without its start-up (no transfers run here).
        SetModuleStaticInitialiser(ModuleStaticInitialiser::WebRequests, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get()) {
                // Three separate registrations share this one initialiser slot, since the web
                // calls are split over three binding classes.
                callbacks->Register<ModuleList::NativeBindingRegistration>(&WebRequestBindings::Register);
                callbacks->Register<ModuleList::NativeBindingRegistration>(&ScriptDownloadBindings::Register);
                callbacks->Register<ModuleList::NativeBindingRegistration>(&WebDownloadBindings::Register);
            }
        });
        // And the navigation module's calls, without its classes.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Navigation, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&NavigationModule::RegisterNativeCalls);
        });
        // And the multiplayer objects' calls, without their classes, and the transport's.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::ModuleSuppliedInitialiser, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&MultiplayerBindings::Register);
        });
        SetModuleStaticInitialiser(ModuleStaticInitialiser::NetworkTransportScriptBindings, &NetBind::StaticInitialise);
        // And the frame synchronisation's and the peripheral client's calls, without their start-up.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::MultiInstanceFrameSync, [] {
            // The unary plus turns the captureless lambda into a plain function pointer, the same
            // kind of value the other registrations pass.
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(+[] { ClusterSyncBindings::RegisterAll(); });
        });
        SetModuleStaticInitialiser(ModuleStaticInitialiser::VrPeripheralClient, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&PeripheralBindings::Register);
        });
        // The VR calls alone: the headset module's manager is not made here.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::VrDevicesFirstPart, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(+[] { VRBindings::RegisterAll(); });
        });
        // And the analytics calls, without the module's classes and start-up.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::AnalyticsStateAndConfiguration, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get()) {
                callbacks->Register<ModuleList::NativeBindingRegistration>(&AnalyticsBindings::RegisterModuleCalls);
                callbacks->Register<ModuleList::NativeBindingRegistration>(&AnalyticsBindings::RegisterEventCalls);
            }
        });
        // And the render classes' calls, which the shell adds to the list at every start; the
        // list lives until the engine's teardown.
        GraphicsBindings::AddToNativeBindingList();
        RenderBindings::AddToNativeBindingList();
        // From here the world is up. Any slot filled after this call would come too late for the
        // start-up that reads it.
        MonoScriptWorldTest::SetUp();
        // A fatal failure in the base does not stop this method by itself, and producing objects
        // in a world that did not start would only hide the first error.
        if (HasFatalFailure())
            return;
        tags = static_cast<TagLayerManager*>(
            ProduceObject(&TagLayerManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(tags, nullptr);
        // Code that looks the manager up by its slot finds this one; the test still holds the
        // pointer and destroys it in TearDown.
        SetGlobalManager(TagLayerManager::GlobalManagerSlot, tags);
        // Coroutines wait through the delayed-call scheduler.
        if (GetGlobalManager(DelayedCallScheduler::GlobalManagerSlot) == nullptr) {
            // Made only when the slot is empty. The member stays null when a scheduler already
            // exists, and TearDown reads that as "not ours to destroy".
            scheduler = static_cast<DelayedCallScheduler*>(
                ProduceObject(&DelayedCallScheduler::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
            SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, scheduler);
        }
        if (SceneManager::Get() == nullptr) {
            SceneManager::Create();
            // Remembers who made the scene manager, so that TearDown destroys it only if this
            // fixture created it.
            madeSceneManager = true;
        }
    }
    // Undoes SetUp with the base last, because destroying the managers still needs the running
    // engine.
    void TearDown() override
    {
        // Reports captured during the test would otherwise stay unseen, so they are printed to
        // help explain a failure.
        for (const ReportCapture::Entry& entry : reports.Reports())
            std::printf("report: %s\n", entry.text.c_str());
        // The slot is cleared before the object goes, so that no lookup during or after the
        // destruction gets a dangling pointer.
        SetGlobalManager(TagLayerManager::GlobalManagerSlot, nullptr);
        NativeObject::Destroy(tags);
        if (scheduler != nullptr) {
            SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, nullptr);
            NativeObject::Destroy(scheduler);
        }
        if (madeSceneManager) {
            // The background worker is ended before the scene manager, so no job is left running
            // while the manager is taken down.
            DestroyBackgroundJobWorker();
            SceneManager::Destroy();
        }
        MonoScriptWorldTest::TearDown();
    }

    // Invokes a BindingCases method without arguments. An exception that escapes the case becomes
    // a test failure carrying its message, and the result is still returned so the caller can go
    // on. Cases that expect an exception must therefore catch it in C# and return its name or
    // text, which is why so many expected strings contain exception names.
    ScriptObjectPtr Run(const char* method)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("BindingCases"), method));
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        if (exception != nullptr) {
            ScriptExceptionInfo info;
            // The message is taken out of the managed exception here, so the failure names the
            // cause as well as the method.
            ScriptException::ExtractInfo(static_cast<ScriptExceptionPtr>(exception), info);
            ADD_FAILURE() << method << " threw: " << info.message;
        }
        return result;
    }
    // Like RunText, but pushes one object argument. An escaping exception is reported only by the
    // method's name, and a null result reads as "<null>", which matches none of the expected
    // texts.
    std::string RunTextWith(const char* method, ScriptObjectPtr argument)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("BindingCases"), method));
        invocation.PushObject(argument);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }
    // Takes the result as a managed string without checking its type, so it may be used only with
    // cases that return a string.
    std::string RunText(const char* method)
    {
        ScriptObjectPtr result = Run(method);
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }
    int32_t RunInt(const char* method)
    {
        ScriptObjectPtr boxed = Run(method);
        // A starting value of -2 is what the caller sees if the case returned nothing, so a
        // missing result does not pass for a 0.
        int32_t value = -2;
        // A boxed integer is an object whose value lies behind the header; the layout gives the
        // address of that value, and the four bytes are copied from there.
        if (boxed != nullptr)
            std::memcpy(&value, ScriptLayoutBoxedValue(GetScriptObjectLayout(), boxed), sizeof(value));
        return value;
    }

    // A member, so it captures from before SetUp until TearDown has printed what it holds.
    ReportCapture reports;
    bool madeSceneManager = false;
    // Produced in SetUp and destroyed in TearDown; tests may change its contents but must not
    // destroy it.
    TagLayerManager* tags = nullptr;
    DelayedCallScheduler* scheduler = nullptr;
};

}  // namespace

TEST_F(CoreBindingsMonoTest, EveryDeclaredNativeCallIsRegisteredExactlyOnce)
{
    // Compares two lists in both directions: the names recorded at registration, with their
    // counts, and the names the C# side declares. A name registered twice, declared without a
    // registration, or registered without a declaration each fails with the name in the message.
    std::map<std::string, int> registered;
    for (const std::string& name : RegisteredNames())
        ++registered[name];
    std::set<std::string> declared;
    // The case returns all declared names in one string, one to a line. The set folds repeated
    // names into one entry.
    std::istringstream lines(RunText("InternalCalls"));
    for (std::string line; std::getline(lines, line);)
        declared.insert(line);
    // With an empty list the loop over the declared names would pass without checking anything, so
    // the test stops here.
    ASSERT_FALSE(declared.empty());
    // Indexing the map adds a missing name with count 0. Such a name fails here and again in the
    // next loop, where its count is 0 instead of 1.
    for (const std::string& name : declared)
        EXPECT_EQ(registered[name], 1) << name << " is declared";
    for (const auto& [name, count] : registered) {
        EXPECT_EQ(count, 1) << name;
        EXPECT_EQ(declared.count(name), 1u) << name << " is registered but no method declares it";
    }
}

TEST_F(CoreBindingsMonoTest, ABitStreamKeptPastItsSerializeCallbackRaisesNullReference)
{
    // The stream is first written through a script and then read back from the same bytes, so both
    // directions are checked against one another. The bool given to the serializer is false for
    // writing and true for reading.
    PacketBitStream written;
    StateSyncSerializer writer(written, false);
    ScriptObjectPtr writing = NetworkBitStreamObject::New(writer);
    ASSERT_NE(writing, nullptr);
    EXPECT_EQ(RunTextWith("SerializeAndKeep", writing), "True False cube");
    // The serializer lives on this stack frame while the script keeps the managed stream. Clear
    // cuts the link between them, so a later use raises an exception instead of reaching a dead
    // serializer.
    NetworkBitStreamObject::Clear(writing);

    // Covers only the bytes in use, so the reader starts at the first value written.
    PacketBitStream read(written.Data(), written.BytesUsed());
    StateSyncSerializer reader(read, true);
    ScriptObjectPtr reading = NetworkBitStreamObject::New(reader);
    EXPECT_EQ(RunTextWith("ReadBack", reading), "42 True cube 2");
    NetworkBitStreamObject::Clear(reading);
    // Both wrappers have been cleared by now, so whichever one the script kept no longer has a
    // record behind it.
    EXPECT_EQ(RunText("UseKeptStream"), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);
}

TEST_F(CoreBindingsMonoTest, APolledHostListReadsAsHostDataObjects)
{
    HostRecord host;
    host.usesNat = 1;
    host.category = "racing";
    host.name = "night";
    host.connectedPlayers = 3;
    host.playerLimit = 8;
    host.addresses = {"192.168.1.4", "10.0.0.2"};
    host.port = 25001;
    host.passwordProtected = 1;
    host.comment = "fair";
    host.serverText = "1234567";
    // Only the name is set, so this host shows how the defaults read: "False", an empty category
    // between two spaces, 0/0 players, and ":0" for no address and port 0.
    HostRecord bare;
    bare.name = "bare";
    // Both records go into one array, so the text also shows that the order is kept and that the
    // second element takes nothing over from the first.
    ScriptArrayPtr hosts = MultiplayerBindings::HostDataArray({host, bare});
    ASSERT_NE(hosts, nullptr);
    // A managed array is itself an object, so its pointer can be pushed as one; the C# parameter
    // gives it back its array type.
    EXPECT_EQ(RunTextWith("DescribeHosts", reinterpret_cast<ScriptObjectPtr>(hosts)),
              "True racing night 3/8 192.168.1.4,10.0.0.2:25001 True fair 1234567;False  bare 0/0 :0 False  ;");
}

TEST_F(CoreBindingsMonoTest, AnalyticsCallsWithoutTheirManagersAnswerOneAndTheirDefaults)
{
    // The parts between the bars follow the calls in the case. The two null-reference parts must
    // carry the bindings' own message constants, so a changed message needs no edit here.
    EXPECT_EQ(RunText("Analytics"),
              std::string("NotInitialized|NotInitialized|NullReferenceException: ") +
                  AnalyticsBindings::EventMissingMessage + "|NullReferenceException: " +
                  AnalyticsBindings::NameMissingMessage + "|True True True|fallback|7|False|False");
    // Removes any session the calls may have left behind, so that a later test starts without one.
    AnalyticsSession::DestroyInstance();
}

TEST_F(CoreBindingsMonoTest, CanvasVertexListsAreTheRuntimesOwnLists)
{
    // The third part shows an out-of-range index arriving as a managed exception, caught inside
    // the case, with 0 following it.
    EXPECT_EQ(RunText("CanvasVertexLists"), "3 3 5 8|0|IndexOutOfRangeException 0|3 3 4|0 1");
}

TEST_F(CoreBindingsMonoTest, SmallCoreCallsAnswerAsCSharpSeesThem)
{
    EXPECT_EQ(RunText("SmallCoreCalls"),
              "True 255,0,0,128|False 255,255|ArgumentException|PC True|Int64|False|"
              "EngineException: This feature is not available: its module is not part of this program|null|no archive");
}

// The cache folder record's layout matches the core assembly's struct: the folders come back
// with their paths and delays, in the cache's own order.
TEST_F(CoreBindingsMonoTest, CacheFoldersReadAsTheirStructInTheCachesOrder)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/cache_folders_mono_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string home = pattern;
    // The cache root is found through this variable, so it has to point to the temporary folder
    // before Init runs. The user's real cache is then left alone.
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
    // Gives the cache the name of its current folder, which is one of the two created below.
    GetFileCacheSlots().DefaultFolderName = [] { return CoreString("Studio_Game"); };
    const std::string root = home + "/" + FileCache::RootParentName + "/" + FileCache::PreferredCacheName;
    // Both folders exist before Init, so the cache finds a second folder besides the current one
    // and the list has an order to check.
    std::filesystem::create_directories(root + "/Other_Game");
    std::filesystem::create_directories(root + "/Studio_Game");
    FileCache::Get().Init();
    ASSERT_NE(FileCache::Get().CurrentFolder(), nullptr);
    // The scan has to be finished before the folder's data is compared with what the script reads.
    FileCache::Get().CurrentFolder()->WaitForScan();
    std::string expected;
    // The expected text is built by walking the cache's own list, so the test follows whatever
    // order the cache holds and assumes none. Each entry has the form "path delay 1;".
    for (const std::unique_ptr<CacheFolder>& folder : FileCache::Get().GetFolderList()) {
        folder->WaitForScan();
        expected += std::string(FileCache::GetCachePath(folder->Name(), false).c_str()) + " " +
                    std::to_string(folder->ExpirationDelay()) + " 1;";
    }
    // These two checks make sure the list really holds both folders; two empty texts would
    // otherwise be equal below.
    EXPECT_NE(expected.find("Other_Game"), std::string::npos);
    EXPECT_NE(expected.find("Studio_Game"), std::string::npos);
    EXPECT_EQ(RunText("CacheFolders"), expected);
    // The cache lets go of its folders before the slots, the variable and finally the directory
    // itself are put back or removed.
    FileCache::Get().Reset();
    GetFileCacheSlots() = FileCacheSlots{};
    unsetenv("XDG_CACHE_HOME");
    std::filesystem::remove_all(home);
}

TEST_F(CoreBindingsMonoTest, StringAndArrayResultsAreNeverNull)
{
    // Empty brackets stand for a string that is empty but present; a null one would not be told
    // apart without them.
    EXPECT_EQ(RunText("Strings"), "[] array [] 0");
}

TEST_F(CoreBindingsMonoTest, RaisesArriveAsTheirManagedExceptions)
{
    // Five raises in one text, each giving the exception type and message. The key code 570 is the
    // first value past the allowed range of 0 to 569, so it checks the upper edge.
    EXPECT_EQ(RunText("Exceptions"),
              "ArgumentException: Invalid key code 570 (0 to 569)|"
              "ArgumentException: There is no input key named \"nokey\"|"
              "IndexOutOfRangeException: Scene index 0 is out of range (0 loaded scenes)|"
              "ArgumentNullException: sceneName|"
              "EngineException: The tag \"Nothing here\" is not defined");
    // Each raise leaves a native call early. The depth must be back at 0, which shows that every
    // entry was matched by its exit even on that path.
    EXPECT_EQ(ScriptNativeCallDepth(), 0u);
}

TEST_F(CoreBindingsMonoTest, AMessageLongerThanTheBufferArrivesCut)
{
    // A cut message is one character shorter than the buffer, which leaves a place for the closing
    // zero.
    EXPECT_EQ(RunInt("LongMessageLength"), int32_t(ScriptRaise::MessageCapacity - 1));
}

// With the archive class.
class ArchiveBindingsMonoTest : public CoreBindingsMonoTest {
protected:
    // The library is added to the start-up options, before the engine starts, so that the archive
    // class is there when the test produces an AssetArchive.
    void ExtendStartup(EngineTestStartupOptions& options) override { options.libraries.push_back(FilesTestLibrary()); }
};

// The loads take the type's handle: each type finds its own objects of the archive, and a null
// type raises before anything loads.
TEST_F(ArchiveBindingsMonoTest, AssetsLoadByTheTypesScriptsPass)
{
    const LiveObjectClassesScope liveClasses;
    auto* archive = static_cast<AssetArchive*>(ProduceObject(&AssetArchive::typeRecord, 0, Label50, CreateMode::Normal));
    ASSERT_NE(archive, nullptr);
    archive->SetArchiveName("stones");
    Entity* stone = Entity::CreateWithComponents("stone", {"Transform"});
    // The entries refer to live objects by instance id, the entity under one name and its
    // transform under the other, so a load by type has two different kinds to choose between.
    archive->Entries().emplace(CoreString("props/stone.prefab"), AssetArchiveEntry{0, 0, ObjectRef{stone->GetInstanceId()}});
    archive->Entries().emplace(CoreString("props/stone.transform"),
                               AssetArchiveEntry{0, 0, ObjectRef{stone->GetTransform()->GetInstanceId()}});
    // The lookups are derived from the entries, so they are rebuilt after the last entry is added
    // and before the script searches.
    archive->RebuildLookups();
    // A fresh file system stands in as the archive's storage; the objects to be found are already
    // in memory.
    archive->AttachStorage(NewLabelled<ArchiveFileSystem>(Label54));
    // The closing NullReferenceException is the load with a null type, caught inside the case.
    EXPECT_EQ(RunTextWith("ArchiveLoads", ScriptObject::GetOrCreateWrapper(archive)),
              "stone True True 2 1 NullReferenceException");
    // Detaching hands the storage back to the test, which must release it before the archive is
    // destroyed.
    if (ArchiveFileSystem* storage = archive->DetachStorage())
        storage->Release();
    NativeObject::Destroy(archive);
    // The entity goes last, once the archive whose entries refer to it is gone; its transform goes
    // with it.
    DestroyEntityHierarchy(stone);
}

TEST_F(CoreBindingsMonoTest, EntitiesAndTheirComponentsAsScriptsSeeThem)
{
    EXPECT_EQ(RunText("Entities"), "True True True True 1 True Unmarked");
}

TEST_F(CoreBindingsMonoTest, TransformsObjectsAndClocksAsScriptsSeeThem)
{
    // The child's own child query answers through the engine exception; without a time
    // manager the clocks read 0 and the capture rate is not kept.
    EXPECT_EQ(RunText("Transforms"),
              "True|1,3,3|90|EngineException: Transform child index 0 is out of bounds (0 children)|"
              "EngineException: Transform child index 1 is out of bounds (1 children)|NullReferenceException|"
              "True True|True 1,3,3|Renamed Renamed (Entity) 0|False|0 0");
}

TEST_F(CoreBindingsMonoTest, ALogMessageReachesTheScriptHandlerWhileOneIsSet)
{
    // The whole callback list is copied so that it can be put back even if the case leaves its
    // handler in place.
    const CallbackArray64 saved = GlobalCallbacks::Get()[GlobalList::LogMessageDispatched];
    const uint32_t formerMainThread = GetMainThreadIdentity();
    // The test's thread is made the main thread for the duration of the call; the former identity
    // is restored at the end.
    SetMainThreadIdentity(GetCurrentThreadIdentity());
    EXPECT_EQ(RunText("LogMessages"), "Call from outside the application: heard 3 True True");
    // An equal count shows that the script's handler was taken off the list once the script no
    // longer had one set.
    EXPECT_EQ(GlobalCallbacks::Get()[GlobalList::LogMessageDispatched].Count(), saved.Count());
    GlobalCallbacks::Get()[GlobalList::LogMessageDispatched] = saved;
    SetMainThreadIdentity(formerMainThread);
}

TEST_F(CoreBindingsMonoTest, AnAuthorizationRequestWaitsForItsAnswer)
{
    // The authorization state is global, so the guard's destructor resets it however the test
    // leaves this scope.
    struct Guard {
        ~Guard() { UserAuthorization::Reset(); }
    } guard;
    EXPECT_EQ(RunText("Authorization"), "True 3 False|0 True|0 False");
}

TEST_F(CoreBindingsMonoTest, EveryHandlerOfADelegateListRunsThoughOneRaises)
{
    // A capture of its own, so that the counts below cover only this call and not what SetUp may
    // have reported.
    ReportCapture logged;
    // The second handler raises after adding "B", and "C list 7" shows that the third still ran
    // with the same arguments. The exception does not reach Run, which would have failed the test.
    EXPECT_EQ(RunText("DelegateList"), "A list 7;B;C list 7;|");
    EXPECT_EQ(logged.CountContaining({"A handler of a delegate list raised", "the second handler"}), 1u);
    // Together with the line above, exactly one report was made, and it was the one about the
    // raising handler.
    EXPECT_EQ(logged.Count(), 1u);
}

TEST_F(CoreBindingsMonoTest, AWrapperWhoseObjectWasDestroyedRaisesFromEveryEntry)
{
    // The script keeps the entity's wrapper and returns it as well, so the native object can be
    // reached and destroyed here while the managed side still holds its wrapper.
    ScriptObjectPtr wrapper = Run("Keep");
    ASSERT_NE(wrapper, nullptr);
    // Read before the destruction, since the wrapper is the test's only way to the native object.
    NativeObject* entity = ScriptWrapper::NativeObjectOf(wrapper);
    ASSERT_NE(entity, nullptr);
    NativeObject::Destroy(entity);
    // Five entries are tried through the kept wrapper, and each must raise its own exception, so
    // one missing check shows as a differing word.
    EXPECT_EQ(RunText("AfterDestruction"),
              "NullReferenceException NullReferenceException NullReferenceException NullReferenceException "
              "NullReferenceException");
}

TEST_F(CoreBindingsMonoTest, ACoroutineStartedByAScriptIsTheCoreCoroutineClass)
{
    // The full name is compared because the runtime must create the engine's own class for a
    // coroutine and not some other type.
    EXPECT_EQ(RunText("Coroutines"), "Engine.Core.Coroutine");
}

TEST_F(CoreBindingsMonoTest, ScenesMadeByScripts)
{
    EXPECT_EQ(RunText("Scenes"), "True Made 0 False True");
}

// The records these calls copy whole must lie in C# as the engine lays them out.
TEST_F(CoreBindingsMonoTest, RecordsCopiedWholeHaveTheEnginesFieldOffsets)
{
    // The runtime counts field offsets from the start of the object, header included, whereas
    // offsetof counts from the first field. Subtracting the header makes them comparable: with a
    // 16-byte header, a field at 20 corresponds to offset 4 in the C++ struct.
    const uint32_t header = GetScriptObjectLayout().objectHeaderSize;
    const auto offsetOf = [&](const char* className, const char* field) -> int64_t {
        ScriptClassPtr klass = ScriptCore::FindClass(ScriptCore::CoreAssemblyName, "Engine.Core", className);
        ScriptFieldPtr found = klass != nullptr ? ScriptClass::FieldByName(klass, field) : nullptr;
        // A missing class or field gives -1, which no offsetof value can equal, so a renamed field
        // fails the comparison instead of passing by chance.
        return found != nullptr ? int64_t(ScriptField::Offset(found)) - header : -1;
    };
    EXPECT_EQ(offsetOf("Resolution", "width"), int64_t(offsetof(DisplayMode, width)));
    EXPECT_EQ(offsetOf("Resolution", "height"), int64_t(offsetof(DisplayMode, height)));
    EXPECT_EQ(offsetOf("Resolution", "refreshRate"), int64_t(offsetof(DisplayMode, refreshRate)));
    // The C# struct has 27 separate fields, c0 to c26, where the engine has one run of four-byte
    // floats. Field c5 must therefore lie 20 bytes past the start of sh, and c26 at 104 bytes.
    for (int32_t index = 0; index < 27; ++index) {
        const std::string field = "c" + std::to_string(index);
        EXPECT_EQ(offsetOf("SphericalHarmonicsL2", field.c_str()), int64_t(offsetof(SphericalHarmonicsL2, sh) + 4 * index))
            << field;
    }
}

// The download wrapper's layout passes the load-time check on the real runtime, its escapes
// round-trip every character, and a wrapper without its request raises from every member.
TEST_F(CoreBindingsMonoTest, DownloadsAsScriptsSeeThem)
{
    EXPECT_TRUE(WebDownloadBindings::CheckClassLayout());
    const std::string gone = "NullReferenceException";
    std::string expected = "True True|";
    // Builds ten exception names parted by single spaces, with no space before the first; one name
    // stands for each member called on a wrapper without its request.
    for (int call = 0; call < 10; ++call)
        expected += (call == 0 ? "" : " ") + gone;
    EXPECT_EQ(RunText("WebDownloads"), expected + "|disposed");
}

TEST_F(CoreBindingsMonoTest, RenderSettingsWithoutSettingsAnswerTheDefaults)
{
    // The case is about answers without a settings object, so the test stops if one is present.
    ASSERT_EQ(RenderSettings::Get(), nullptr);
    EXPECT_EQ(RunText("RenderSettingsWithoutSettings"), "False ExponentialSquared 0.01 0.212 1 0.5 0 1 128 True True True");
}

TEST_F(CoreBindingsMonoTest, HarmonicsChangeTheScriptsOwnRecord)
{
    // The values are read back from the script's own variable, so a call that changed only a copy
    // would leave the text different.
    EXPECT_EQ(RunText("Harmonics"), "1 2 4 3 0 0|0 0|True True True");
}

TEST_F(CoreBindingsMonoTest, TheScreenAnswersThroughItsRecords)
{
    // The test makes and destroys its own manager, so there must be none from elsewhere that it
    // would replace.
    ASSERT_EQ(ScreenManager::Get(), nullptr);
    ScreenManager::Create(640, 480);
    // The size of 640x480 comes from the manager made above, which ties the script's answers to
    // this instance.
    EXPECT_EQ(RunText("ScreenRecords"), "640x480@60 1 640x480@60 False 4 -1 False True");
    ScreenManager* screen = ScreenManager::Get();
    ASSERT_NE(screen, nullptr);
    // The script's full-screen request is only stored as pending, while the text above still shows
    // the screen as it was.
    EXPECT_EQ(screen->GetPendingFullScreen(), 1) << "requested, not yet applied";
    ScreenManager::Destroy();
}

TEST_F(CoreBindingsMonoTest, SortingLayersAsScriptsSeeThem)
{
    // Other layers would change the count and the names, so the table is put back to its single
    // default layer first.
    tags->ResetToDefaults();
    EXPECT_EQ(RunText("SortingLayers"), std::string("1 0 ") + TagLayerManager::DefaultSortingLayerName + " " +
                                            TagLayerManager::UnknownSortingLayerName + " 0 0");
}

TEST_F(CoreBindingsMonoTest, ATextAssetsTextStopsAtAZeroByteAndItsBytesDoNot)
{
    auto* asset = static_cast<TextAsset*>(ProduceObject(&TextAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(asset, nullptr);
    // The length of 3 is given because a view made from the literal alone would end at the zero
    // byte and lose the "b".
    asset->SetText(std::string_view("a\0b", 3), 1);
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(asset);
    ASSERT_NE(wrapper, nullptr);
    // The text is "a" with length 1, yet there are 3 bytes: the byte at index 1 is 0 and the one
    // at index 2 is 98, the code of "b".
    EXPECT_EQ(RunTextWith("TextAndBytes", wrapper), "a 1 3 0 98");
    NativeObject::Destroy(asset);
    // This case takes no argument, so it depends on the wrapper kept by the TextAndBytes call
    // before it; the two must run in this order.
    EXPECT_EQ(RunText("TextAfterDestruction"), "NullReferenceException NullReferenceException NullReferenceException");
}

TEST_F(CoreBindingsMonoTest, ASplashWithoutProjectSettingsIsFinishedUntilBegun)
{
    // The splash state is static and outlives a test, so it is reset before the case, to start as
    // not begun, and again afterwards for the tests that follow.
    SplashScreen::Reset();
    EXPECT_EQ(RunText("Splash"), "True FadingOut");
    SplashScreen::Reset();
}
