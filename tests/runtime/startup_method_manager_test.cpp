// The start-up methods with a fake script bridge: the lists around a mode-2 scene load, the
// modes that run nothing, repeats, methods found in a base class, records the runtime does not
// know, indices outside their arrays, and the stored form byte for byte in both byte orders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/threads/sleep.h"
#include "runtime/scene_load_operation.h"
#include "runtime/startup_method_manager.h"
#include "tests/runtime/scene_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The script classes the fake runtime knows: each with its methods and its base.
struct FakeScriptClass {
    std::string assembly;
    std::string nameSpace;
    std::string name;
    std::vector<std::string> methods;
    // Not owned; null ends the chain of base classes.
    FakeScriptClass* base = nullptr;
};

// Stands in for the script runtime. A class handle is a FakeScriptClass pointer and a method
// handle is the address of a name inside that class's methods vector, so the vector must not
// change while a handle is in use.
struct FakeScriptBridge {
    // Points at members of the running fixture, which is why TearDown clears it.
    static inline std::vector<FakeScriptClass*> classes;
    static void* FindClass(const char* assembly, const char* nameSpace, const char* name)
    {
        for (FakeScriptClass* scriptClass : classes) {
            if (scriptClass->assembly == assembly && scriptClass->nameSpace == nameSpace && scriptClass->name == name)
                return scriptClass;
        }
        return nullptr;
    }
    static void* FindMethod(void* scriptClass, const char* name)
    {
        // Searches this class only. Climbing to the base is left to the code under test, through
        // BaseOf; otherwise the Inherited case would prove nothing.
        for (std::string& method : static_cast<FakeScriptClass*>(scriptClass)->methods) {
            if (method == name)
                return &method;
        }
        return nullptr;
    }
    static void* BaseOf(void* scriptClass) { return static_cast<FakeScriptClass*>(scriptClass)->base; }
    // Running a method only logs its name, for example "method First", so the order of calls can
    // be compared with the load events in the same log.
    static void Invoke(void* method) { StoreEventLog::Add(0, "method " + *static_cast<std::string*>(method)); }
    static void Install()
    {
        RuntimeScriptSlots& slots = GetRuntimeScriptSlots();
        slots.FindScriptClassInAssembly = &FindClass;
        slots.FindScriptMethodInClass = &FindMethod;
        slots.ScriptBaseClassOf = &BaseOf;
        slots.InvokeStaticScriptMethod = &Invoke;
    }
};

// Sets up a manager whose data is a chain of indices: a list entry picks a method, the method
// picks a class, and the class picks an assembly and a namespace name. For example,
// beforeAwakeSecond holds 2, which is "Third", whose class 0 is "Loader" in assembly 0,
// "Game.dll", and namespace 0, "Boot".
class StartupMethodManagerTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        base = FakeScriptClass{"Game.dll", "Boot", "BaseLoader", {"Inherited"}};
        loader = FakeScriptClass{"Game.dll", "Boot", "Loader", {"First", "Second", "Third", "Fourth"}, &base};
        FakeScriptBridge::classes = {&base, &loader};
        FakeScriptBridge::Install();
        methods = static_cast<StartupMethodManager*>(
            ProduceObject(&StartupMethodManager::typeRecord, 0, Label50, CreateMode::Normal));
        methods->assemblyNames = {"Game.dll"};
        methods->namespaceNames = {"Boot"};
        // Class 1 has no counterpart in the fake bridge; method 5, "Lost", refers to it.
        methods->classes = {Class(0, 0, "Loader"), Class(0, 0, "Missing")};
        methods->methods = {Method(0, "First"), Method(0, "Second"), Method(0, "Third"), Method(0, "Fourth"),
                            Method(0, "Inherited"), Method(1, "Lost")};
        // A different method in each list lets the log show which list ran and when.
        methods->beforeAwakeFirst = {0};
        methods->afterAwakeFirst = {1};
        methods->beforeAwakeSecond = {2};
        methods->afterAwakeSecond = {3};
        SetGlobalManager(StartupMethodManager::GlobalManagerSlot, methods);
    }
    void TearDown() override
    {
        SetGlobalManager(StartupMethodManager::GlobalManagerSlot, nullptr);
        FakeScriptBridge::classes.clear();
        // The slot table is shared state, so it goes back to its defaults and no later test
        // reaches the fake functions.
        GetRuntimeScriptSlots() = RuntimeScriptSlots{};
        SceneTest::TearDown();
    }
    // Like Method below, takes its indices unchecked, so that tests can build records that point
    // outside their arrays. Fields not passed in keep their defaults.
    static StartupClassRecord Class(int32_t assembly, int32_t nameSpace, const char* name)
    {
        StartupClassRecord record;
        record.assemblyIndex = assembly;
        record.namespaceIndex = nameSpace;
        record.className = name;
        return record;
    }
    static StartupMethodRecord Method(int32_t classIndex, const char* name)
    {
        StartupMethodRecord record;
        record.classIndex = classIndex;
        record.methodName = name;
        return record;
    }
    // The methods and the OnLoaded calls of the log, in order.
    static std::vector<std::string> Calls()
    {
        std::vector<std::string> calls;
        for (const auto& [instanceId, what] : StoreEventLog::events) {
            // rfind with position 0 matches only at the start of the text, and substr(7) drops the
            // seven characters of "method ". Events of other kinds are left out.
            if (what.rfind("method ", 0) == 0)
                calls.push_back(what.substr(7));
            else if (what == "loaded 3")
                calls.push_back("OnLoaded");
        }
        return calls;
    }
    // Loads a scene file of two objects in the given mode and waits for it, so a finished load
    // logs two OnLoaded calls. It returns void because the ASSERT macros need that.
    void LoadScene(int32_t mode)
    {
        const std::string path = WriteRecords("level.bin", {{1, 10}, {2, 20}});
        SceneLoadOperation* operation =
            manager->CreateSceneAndLoadAsync("Assets/Level.scene", path, "", Hash128{}, 0, mode, false, nullptr);
        ASSERT_NE(operation, nullptr);
        // The load advances only while the worker is stepped here. The limit of 2000 frames, each
        // with a 1 ms sleep, turns a stuck load into a failed assertion instead of a hang.
        for (int frame = 0; frame < 2000 && !operation->IsDone(); ++frame) {
            GetBackgroundJobWorker().RunStep(0, AsyncOperation::UnboundedBudget);
            SleepSeconds(0.001);
        }
        ASSERT_TRUE(operation->IsDone());
        // Tests call this repeatedly with the same file, so the operation, the worker, the loaded
        // scenes and the file's ids are all cleared away before the next call.
        operation->Release();
        GetBackgroundJobWorker().Stop();
        manager->DropLoadedScenes();
        store->ForgetFileIds(path);
    }

    FakeScriptClass base;
    FakeScriptClass loader;
    StartupMethodManager* methods = nullptr;
};

}  // namespace

TEST_F(StartupMethodManagerTest, AModeTwoLoadRunsTheListsAroundTheLoadedObjectsEveryTime)
{
    manager->CreateEmptySceneAndActivate();
    LoadScene(2);
    // Both before lists run, first then second, ahead of the two objects; both after lists follow
    // in the same order.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"First", "Third", "OnLoaded", "OnLoaded", "Second", "Fourth"}));
    // Emptying the log makes the second check cover the second load alone. Its equal result shows
    // that the methods are not limited to one run.
    StoreEventLog::events.clear();
    manager->CreateEmptySceneAndActivate();
    LoadScene(2);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"First", "Third", "OnLoaded", "OnLoaded", "Second", "Fourth"}));
}

TEST_F(StartupMethodManagerTest, LoadsOfOtherModesRunNothing)
{
    for (const int32_t mode : {0, 1, 5}) {
        StoreEventLog::events.clear();
        manager->CreateEmptySceneAndActivate();
        LoadScene(mode);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"OnLoaded", "OnLoaded"})) << mode;
    }
    // The listeners accept mode 4 as well, which no load reaches.
    StoreEventLog::events.clear();
    StartupMethodManager::OnBeforeSceneAwake(0, nullptr, 4);
    // Mode 3 adds nothing to the log, so only the two before lists appear below.
    StartupMethodManager::OnAfterSceneAwake(0, nullptr, 3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"First", "Third"}));
}

TEST_F(StartupMethodManagerTest, RepeatsBasesMissingClassesAndBadIndices)
{
    // Listed twice, found in the base class, a class the runtime lacks (skipped quietly), then
    // indices outside the methods, the classes, the assemblies and the namespaces.
    methods->classes.push_back(Class(5, 0, "Loader"));   // 2: assembly index outside
    methods->classes.push_back(Class(0, -1, "Loader"));  // 3: namespace index outside
    methods->methods.push_back(Method(9, "First"));  // 6: class index outside
    methods->methods.push_back(Method(2, "First"));  // 7
    methods->methods.push_back(Method(3, "First"));  // 8
    // Traced: 0 and 0 run First twice; 4 is found in the base; 5 has no class and is passed over;
    // 1 runs Second. 42 and -3 are outside the methods, 6 fails on class 9, 7 on assembly 5 and 8
    // on namespace -1. The final 3 still runs Fourth, so a bad entry does not end the walk.
    const StartupMethodManager::IndexList list = {0, 0, 4, 5, 1, 42, 6, 7, 8, -3, 3};
    ReportCapture reports;
    methods->InvokeMethods(list);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"First", "First", "Inherited", "Second", "Fourth"}));
    // The five messages checked below make up the whole count, so the missing class added no
    // report.
    EXPECT_EQ(reports.Count(), 5u);
    EXPECT_EQ(reports.CountContaining({"method index 42"}), 1u);
    EXPECT_EQ(reports.CountContaining({"method index -3"}), 1u);
    EXPECT_EQ(reports.CountContaining({"class index 9"}), 1u);
    EXPECT_EQ(reports.CountContaining({"assembly index 5"}), 1u);
    EXPECT_EQ(reports.CountContaining({"namespace index -1"}), 1u);
}

namespace {

// The stored form of a small manager, in the byte order asked.
std::vector<uint8_t> ManagerImage(bool bigEndian)
{
    ByteImage bytes(bigEndian);
    // Each string is a length followed by its characters and zeros up to a multiple of four: "Asm"
    // takes one zero, "Ns" two and "Boot" none.
    bytes.U32(1).U32(3).Text("Asm").Zeros(1);                // assemblies
    bytes.U32(2).U32(2).Text("Ns").Zeros(2).U32(0);          // namespaces: "Ns", ""
    bytes.U32(1).U32(0).U32(1).U32(4).Text("Boot");          // classes: indices, name
    bytes.U32(7).U32(uint32_t(-8)).U8(1).Zeros(3);           // values, flag, padding
    bytes.U32(1).U32(0).U32(3).Text("Run").Zeros(1).U32(99);  // methods
    // The counts are 1, 2, 0 and 1: the second list is {0, 0} and the third is empty, so it takes
    // up its count alone.
    bytes.U32(1).U32(0).U32(2).U32(0).U32(0).U32(0).U32(1).U32(0);  // the four lists
    return bytes.bytes;
}

}  // namespace

TEST_F(StartupMethodManagerTest, TheStoredFormFollowsTheLayoutAndKeepsTheUnusedValues)
{
    auto* stored = static_cast<StartupMethodManager*>(
        ProduceObject(&StartupMethodManager::typeRecord, 0, Label50, CreateMode::Normal));
    stored->assemblyNames = {"Asm"};
    stored->namespaceNames = {"Ns", ""};
    stored->classes = {Class(0, 1, "Boot")};
    // Distinct values, one of them negative, so that a swapped, dropped or wrongly signed field
    // shows up in the bytes.
    stored->classes[0].value1 = 7;
    stored->classes[0].value2 = -8;
    stored->classes[0].flag = 1;
    stored->methods = {Method(0, "Run")};
    stored->methods[0].value = 99;
    stored->beforeAwakeFirst = {0};
    stored->afterAwakeFirst = {0, 0};
    stored->afterAwakeSecond = {0};
    BoundWriter writer;
    stored->TransferWrite(writer.transfer);
    EXPECT_EQ(writer.Complete(), ManagerImage(false));

    for (const bool swapped : {false, true}) {
        auto* read = static_cast<StartupMethodManager*>(
            ProduceObject(&StartupMethodManager::typeRecord, 0, Label50, CreateMode::Normal));
        // Both images describe the same manager, so the expectations below hold for either byte
        // order.
        const std::vector<uint8_t> image = ManagerImage(swapped);
        BoundReader reader(image);
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        // Ending exactly at the image's size shows that no padding or field was left unread.
        EXPECT_EQ(reader.End(), image.size());
        ASSERT_EQ(read->classes.size(), 1u);
        EXPECT_EQ(read->classes[0].className, "Boot");
        EXPECT_EQ(read->classes[0].value1, 7);
        EXPECT_EQ(read->classes[0].value2, -8);
        EXPECT_EQ(read->classes[0].flag, 1);
        ASSERT_EQ(read->methods.size(), 1u);
        EXPECT_EQ(read->methods[0].value, 99);
        EXPECT_EQ(read->afterAwakeFirst, (StartupMethodManager::IndexList{0, 0}));
        EXPECT_TRUE(read->beforeAwakeSecond.empty());
        BoundWriter again;
        read->TransferWrite(again.transfer);
        // Writing gives the same image after either read, so the swap happens on reading and
        // leaves no trace in the object.
        EXPECT_EQ(again.Complete(), ManagerImage(false)) << (swapped ? "swapped" : "native");
        NativeObject::Destroy(read);
    }
    NativeObject::Destroy(stored);
}

TEST_F(StartupMethodManagerTest, ACountBeyondTheDataIsReportedWithoutAllocatingIt)
{
    ByteImage bytes;
    // There are no assemblies and no namespaces, then a count of 2147483632 classes with no bytes
    // behind it.
    bytes.U32(0).U32(0).U32(0x7FFFFFF0u);  // a class count far beyond the bytes
    ReportCapture reports;
    BoundReader reader(bytes.bytes);
    methods->TransferRead(reader.transfer);
    EXPECT_EQ(reports.CountContaining({"classes of the start-up methods"}), 1u);
    // The fixture's manager already held two classes, so the bound allows them to be kept or
    // dropped but not to grow.
    EXPECT_TRUE(methods->classes.size() <= 2u);
}
