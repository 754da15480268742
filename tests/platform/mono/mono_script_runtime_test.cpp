// The Mono adapter on the installed runtime, through the table only. Mono starts once per
// process: every case runs in its own process (gtest_discover_tests).
#include "platform/mono/mono_script_runtime.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/script_runtime/script_native_call.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "tests/platform/mono/mono_test_runtime.h"
#include "tests/support/report_capture.h"

namespace {

// The same spelling of this folder is given to the runtime at start, prefixed to the assembly
// paths, and compared character by character with the path the check hook receives, so it has to
// match the form in which the adapter builds its paths.
const std::string ScriptDir = ENGINE_TEST_SCRIPT_DIR;

// Binary mode keeps the bytes exactly as stored, which an assembly image needs. A file that does
// not open yields an empty vector, because the stream iterator then equals the end iterator at
// once.
std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Brings up the runtime and the two test assemblies for each case and offers lookup and conversion
// helpers over the table. The handles are plain pointers that the fixture does not release.
class MonoRuntimeTest : public ::testing::Test {
protected:
    const ScriptRuntimeApi* api = nullptr;
    ScriptDomainPtr domain = nullptr;
    ScriptImagePtr core = nullptr;
    ScriptImagePtr user = nullptr;

    void SetUp() override
    {
        // The table is fetched after the start has succeeded. A failed assertion here returns from
        // SetUp; gtest then skips the test body but still runs TearDown, so the bodies may rely on
        // every member being set.
        ASSERT_TRUE(StartMonoForTests(ScriptDir, "engine-tests"));
        api = &GetScriptRuntimeApi();
        domain = api->RootDomain();
        core = LoadTestAssembly(ScriptDir + "/EngineCore.dll");
        user = LoadTestAssembly(ScriptDir + "/EngineTestUser.dll");
        ASSERT_NE(core, nullptr);
        ASSERT_NE(user, nullptr);
    }

    void TearDown() override { MonoScriptRuntimeUninstall(); }

    // Looks in the EngineTests namespace of the user assembly and passes a failed lookup on
    // unchecked; classes of the core assembly or of corlib need their own FindClass call.
    ScriptClassPtr UserClass(const char* name) { return api->FindClass(user, "EngineTests", name); }

    // Walks the class's methods with a cursor that starts at null and is advanced by the table,
    // and returns the first one whose name matches. Overloads are not told apart, so a test class
    // needs unique names for the methods looked up here. The result is null when nothing matches.
    ScriptMethodPtr Method(ScriptClassPtr klass, const char* name)
    {
        void* iterator = nullptr;
        while (ScriptMethodPtr method = api->IterateMethods(klass, &iterator)) {
            if (std::strcmp(api->MethodName(method), name) == 0)
                return method;
        }
        return nullptr;
    }

    // Gives failures their own visible texts: a null object reads "<null>" and a string that
    // cannot be converted reads "<refused>", so neither is mistaken for an expected value. The
    // object must really be a string, as the cast does not check its class.
    std::string Text(ScriptObjectPtr string)
    {
        if (!string)
            return "<null>";
        char* text = api->StringToUtf8(static_cast<ScriptStringPtr>(string));
        std::string copy = text ? text : "<refused>";
        // The buffer belongs to the caller and goes back through the table's own Free, after the
        // copy was made.
        api->Free(text);
        return copy;
    }

    // Copies four bytes from behind the header of a non-null box. For a boxed bool just the lowest
    // byte carries the value, which is why callers comparing bools mask the result with 0xFF.
    int32_t Unboxed(ScriptObjectPtr boxed)
    {
        int32_t value = 0;
        std::memcpy(&value, ScriptLayoutBoxedValue(GetScriptObjectLayout(), boxed), sizeof(value));
        return value;
    }
};

// Uses plain TEST rather than the fixture, since the install has to fail in a process where no
// runtime was started. The two cases stop at different stages: loading the library, and finding
// its entry points.
TEST(MonoRuntimeInstallTest, LibraryWithoutTheRuntimeIsRefusedNamingWhatIsMissing)
{
    struct Case {
        const char* library;
        const char* named;
    };
    const Case cases[] = {
        {"libno-such-runtime.so.1", "does not load"},
        {"libc.so.6", "mono_set_dirs"},  // loads, but lacks the first entry point
    };
    for (const Case& each : cases) {
        // A new capture for each case keeps the count separate. Exactly one matching report is
        // expected, so both silence and a repeated message fail.
        ReportCapture reports;
        EXPECT_FALSE(MonoScriptRuntimeInstall(each.library)) << each.library;
        EXPECT_EQ(reports.CountContaining({each.named}), 1u) << each.library;
        // A refused install must leave no table behind, not even a partly filled one.
        EXPECT_FALSE(ScriptRuntimeApiInstalled());
    }
}

TEST_F(MonoRuntimeTest, StartMeasuresTheLayoutAndTracksAttachedThreads)
{
    // Compared as one value, so a change in any single measurement fails here rather than as a
    // misread object in the cases that compute addresses from this layout.
    const ScriptObjectLayout expected{16, 16, 20, 24, 32, 16, 8, 0, 0, 0};
    EXPECT_EQ(GetScriptObjectLayout(), expected);
    EXPECT_EQ(api->RootDomain(), domain);
    EXPECT_EQ(api->CurrentDomain(), domain);
    EXPECT_NE(api->CurrentThread(), nullptr);

    // The start value 1 is neither null nor a real thread, so finding null afterwards proves that
    // the worker stored the answer. The same holds for afterDetach, while attached starts null
    // because a non-null answer is expected there.
    ScriptThreadPtr beforeAttach = reinterpret_cast<ScriptThreadPtr>(1);
    ScriptThreadPtr attached = nullptr;
    ScriptThreadPtr afterDetach = reinterpret_cast<ScriptThreadPtr>(1);
    // A fresh native thread is unknown to the runtime until it attaches, which makes it the place
    // to see all three states: before, attached and detached.
    std::thread worker([&] {
        beforeAttach = api->CurrentThread();  // asking never attaches
        attached = api->AttachThread(domain);
        EXPECT_EQ(api->CurrentThread(), attached);
        api->DetachThread(attached);
        afterDetach = api->CurrentThread();
    });
    // The join orders the worker's writes before the reads below; without it the three variables
    // would be raced on.
    worker.join();
    EXPECT_EQ(beforeAttach, nullptr);
    EXPECT_NE(attached, nullptr);
    EXPECT_EQ(afterDetach, nullptr);
}

TEST_F(MonoRuntimeTest, TheHeaderLeadsToTheClassOfEveryKindOfObject)
{
    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    ScriptImagePtr corlib = api->CoreImage();
    // Looks up classes in the System namespace of the runtime's core library. A failed lookup is
    // not checked here; it would surface below, at the null check on each object.
    const auto corlibClass = [&](const char* name) { return api->FindClass(corlib, "System", name); };
    ScriptClassPtr vector = api->FindClass(core, "Engine.Core", "Vector3f");
    ScriptClassPtr labelled = UserClass("Labelled");
    ASSERT_NE(vector, nullptr);
    ASSERT_NE(labelled, nullptr);
    // Boxed numbers, structs of both assemblies, texts, arrays of values and of references, and
    // instances of a class and of its subclass: every kind a script can pass as an object.
    const ScriptObjectPtr objects[] = {
        api->NewObject(domain, corlibClass("Int32")),   api->NewObject(domain, corlibClass("Single")),
        api->NewObject(domain, corlibClass("Boolean")), api->NewObject(domain, corlibClass("Byte")),
        api->NewObject(domain, vector),                 api->NewObject(domain, labelled),
        api->NewString("sixteen-letters!"),             api->NewArray(domain, corlibClass("Int32"), 3),
        api->NewArray(domain, vector, 2),               api->NewArray(domain, corlibClass("String"), 1),
        api->NewObject(domain, UserClass("Tally")),     api->NewObject(domain, UserClass("DoubleTally")),
    };
    for (const ScriptObjectPtr object : objects) {
        ASSERT_NE(object, nullptr);
        // One side reads the class out of the object's header through the measured layout, the
        // other asks the runtime. They have to agree for native code to be able to use the header
        // read in place of the call.
        EXPECT_EQ(ScriptLayoutObjectClass(layout, object), api->ObjectClass(object))
            << api->ClassName(api->ObjectClass(object));
    }
}

TEST_F(MonoRuntimeTest, StringsRoundTripAndInvalidTextIsRefused)
{
    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    const char* text = "h\xC3\xA9llo \xF0\x9F\x98\x80";  // é and an astral character
    ScriptStringPtr string = api->NewString(text);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(Text(string), text);
    // Lengths count UTF-16 units, not bytes or characters: five for the word, one for the space
    // and two for the surrogate pair make 8, while the UTF-8 text has 11 bytes.
    ASSERT_EQ(ScriptLayoutStringLength(layout, string), 8);  // the astral character takes two units
    // The accented letter takes two bytes in UTF-8 but a single unit here, so it sits whole at
    // index 1.
    EXPECT_EQ(ScriptLayoutStringChars(layout, string)[1], u'\u00E9');

    ScriptMethodPtr echo = Method(UserClass("Calls"), "Echo");
    // A reference argument is passed as the object pointer itself, unlike a number, which goes in
    // by address as in the Add call further down.
    void* arguments[] = {string};
    ScriptObjectPtr exception = nullptr;
    EXPECT_EQ(Text(api->Invoke(echo, nullptr, arguments, &exception)), text);

    // Four ways to be invalid UTF-8: an overlong form of zero, an encoded surrogate (U+D800), a
    // value above U+10FFFF (U+110000), and a three-byte sequence cut off after two bytes. Both the
    // terminated and the length form must refuse each.
    const char* refused[] = {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xE2\x82"};
    for (const char* bad : refused) {
        EXPECT_EQ(api->NewString(bad), nullptr) << bad;
        EXPECT_EQ(api->NewStringLength(domain, bad, static_cast<int32_t>(std::strlen(bad))), nullptr) << bad;
    }
    // The high surrogate is followed by an ordinary letter and the low one has nothing before it,
    // so neither forms a pair. Both arrays end in a zero because this form takes no length.
    const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
    const char16_t loneLow[] = {0xDC00, 0};
    EXPECT_EQ(api->NewStringUtf16(loneHigh), nullptr);
    EXPECT_EQ(api->NewStringUtf16(loneLow), nullptr);
    // The expected literal is split in two because a hex escape takes in every hex digit that
    // follows: unsplit, the "be" of "ber" would become part of the second escape.
    EXPECT_EQ(Text(api->NewStringUtf16(u"\u00FCber")), "\xC3\xBC" "ber");
    // Embedded zero bytes are kept by the length form.
    ScriptStringPtr withZero = api->NewStringLength(domain, "a\0b", 3);
    ASSERT_NE(withZero, nullptr);
    // All three units count, including the zero in the middle; a length found by searching for a
    // terminator would be 1.
    EXPECT_EQ(ScriptLayoutStringLength(layout, withZero), 3);
}

TEST_F(MonoRuntimeTest, ArraysAndHandlesRoundTrip)
{
    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    ScriptImagePtr corlib = api->CoreImage();
    ScriptClassPtr int32Class = api->FindClass(corlib, "System", "Int32");
    ScriptClassPtr objectClass = api->FindClass(corlib, "System", "Object");
    ASSERT_NE(int32Class, nullptr);

    ScriptArrayPtr numbers = api->NewArray(domain, int32Class, 4);
    ASSERT_EQ(ScriptLayoutArrayLength(layout, numbers), 4u);
    EXPECT_EQ(api->ArrayLength(numbers), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        int32_t value = (i + 1) * 10;
        // The address computed from the layout with a stride of 4 bytes must equal the one the
        // runtime gives. Only then are the values 10, 20, 30 and 40 written through it, and script
        // code adds them up to 100.
        char* slot = ScriptLayoutArrayElement(layout, numbers, static_cast<uintptr_t>(i), 4);
        EXPECT_EQ(slot, api->ArrayElementAddressChecked(numbers, 4, static_cast<uintptr_t>(i)));
        // A plain copy is enough for integers; slots that hold references go through SetArrayRef
        // instead, as below.
        std::memcpy(slot, &value, sizeof(value));
    }
    ScriptClassPtr calls = UserClass("Calls");
    void* sumArguments[] = {numbers};
    ScriptObjectPtr exception = nullptr;
    EXPECT_EQ(Unboxed(api->Invoke(Method(calls, "Sum"), nullptr, sumArguments, &exception)), 100);

    // References go in through the write barrier; a collection in between moves nothing we hold.
    ScriptArrayPtr items = api->NewArray(domain, objectClass, 3);
    // The pinned handle is taken before the strings are allocated, since an allocation can itself
    // start a collection. It keeps the array alive and in place, so the raw pointer stays usable
    // throughout.
    ScriptGCHandle itemsHandle = api->NewHandle(items, 1);
    ASSERT_NE(itemsHandle, InvalidScriptGCHandle);
    const char* words[] = {"one", "two"};
    // Fills two of the three slots. The last keeps the null it was created with, which is what the
    // "null" at the end of the joined text shows.
    for (uintptr_t i = 0; i < 2; ++i) {
        // The stride for references comes from the layout, because their size is that of a pointer
        // and not of the number elements above.
        void* slot = ScriptLayoutArrayElement(layout, items, i, layout.referenceElementSize);
        api->SetArrayRef(items, slot, api->NewString(words[i]));
    }
    api->Collect(api->OldestGeneration());
    EXPECT_EQ(api->HandleTarget(itemsHandle), items);  // pinned: the address stays
    void* joinArguments[] = {items};
    EXPECT_EQ(Text(api->Invoke(Method(calls, "Join"), nullptr, joinArguments, &exception)), "one,two,null");
    api->FreeHandle(itemsHandle);

    // Mono's "no handle" never leaks out as 0, and the invalid handle is harmless.
    EXPECT_EQ(api->HandleTarget(InvalidScriptGCHandle), nullptr);
    api->FreeHandle(InvalidScriptGCHandle);
    // An unpinned handle keeps its target alive but lets it move, so the string is read back
    // through HandleTarget rather than through a kept pointer.
    ScriptGCHandle plain = api->NewHandle(api->NewString("kept"), 0);
    EXPECT_NE(plain, 0u);
    EXPECT_EQ(Text(api->HandleTarget(plain)), "kept");
    api->FreeHandle(plain);
}

TEST_F(MonoRuntimeTest, ValuesHoldingReferencesCopiedIntoAnOldArrayOutliveAMinorCollection)
{
    // The array is made from its array class and moved to the old generation first: strings
    // only it holds survive a nursery collection only if the copy marked it for the collector.
    ScriptClassPtr labelled = UserClass("Labelled");
    ASSERT_NE(labelled, nullptr);
    // The runtime's element size has to equal sizeof(Record) below, or the copy would step through
    // the records at the wrong stride.
    ASSERT_EQ(api->ArrayElementSize(labelled), 16);
    ScriptArrayPtr fresh = api->NewArrayOfClass(domain, api->ArrayClass(labelled, 1), 4);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(api->ArrayLength(fresh), 4u);
    // Unpinned on purpose: the full collection must be free to move the array out of the nursery.
    // From then on the old pointer may be stale, so the array is fetched again through the handle.
    ScriptGCHandle handle = api->NewHandle(fresh, 0);
    api->Collect(api->OldestGeneration());
    auto* items = static_cast<ScriptArrayPtr>(api->HandleTarget(handle));

    // Mirrors the managed Labelled struct: a 4-byte number, 4 bytes of padding and an 8-byte
    // reference, 16 in all. The assertion below therefore holds for 8-byte pointers.
    struct Record {
        int32_t number;
        ScriptObjectPtr label;
    };
    static_assert(sizeof(Record) == 16, "the record matches the managed struct's layout");
    Record records[3] = {{1, api->NewString("one")}, {2, api->NewString("two")}, {3, nullptr}};
    // Three records go to indexes 1 to 3. Index 0 stays zeroed, which gives "0:null" in the joined
    // text, and the third record brings a null label of its own.
    api->CopyValuesToArray(items, 1, records, 3);
    // Mono's collector treats words on the native stack as possible references, so labels left
    // here could keep the strings alive by themselves and hide a copy that failed to mark the
    // array.
    for (Record& record : records)
        record.label = nullptr;
    // Generation 0 is the nursery alone: the array in the old generation is not scanned as a
    // whole, just where it was marked as written.
    api->Collect(0);
    // Asks the handle once more, as the collection just run may have changed addresses.
    void* arguments[] = {api->HandleTarget(handle)};
    ScriptObjectPtr exception = nullptr;
    EXPECT_EQ(Text(api->Invoke(Method(UserClass("LabelledCalls"), "Join"), nullptr, arguments, &exception)),
              "0:null,1:one,2:two,3:null");
    EXPECT_EQ(exception, nullptr);
    api->FreeHandle(handle);
}

TEST_F(MonoRuntimeTest, InvokeReturnsThrowsThroughTheOutWordAndRunsConstructors)
{
    ScriptClassPtr calls = UserClass("Calls");
    int32_t a = 2, b = 40;
    // Value arguments are passed by address, so both integers must outlive the call.
    void* addArguments[] = {&a, &b};
    // Starting from a non-null word shows that a successful Invoke clears it; a null start would
    // pass even if Invoke never touched it.
    ScriptObjectPtr exception = reinterpret_cast<ScriptObjectPtr>(1);
    EXPECT_EQ(Unboxed(api->Invoke(Method(calls, "Add"), nullptr, addArguments, &exception)), 42);
    EXPECT_EQ(exception, nullptr);

    void* failArguments[] = {api->NewString("from the test")};
    EXPECT_EQ(api->Invoke(Method(calls, "Fail"), nullptr, failArguments, &exception), nullptr);
    // A fatal check, because the next line reads the class out of this object.
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(api->ClassName(api->ObjectClass(exception)), "InvalidOperationException");

    // A throwing constructor, run through Invoke, comes back as an exception.
    ScriptClassPtr refusing = UserClass("Refusing");
    // Allocation does not run a constructor; the object is zeroed and the constructor is called as
    // a method of its own, which lets its exception be observed.
    ScriptObjectPtr instance = api->NewObject(domain, refusing);
    // Clears the exception left by Fail, so the check below cannot pass on the earlier one.
    exception = nullptr;
    api->Invoke(Method(refusing, ".ctor"), instance, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(api->ClassName(api->ObjectClass(exception)), "ArgumentException");

    // A virtual method runs the object's override.
    ScriptObjectPtr circle = api->NewObject(domain, UserClass("Circle"));
    api->Invoke(Method(UserClass("Circle"), ".ctor"), circle, nullptr, &exception);
    // Resolves the base class's handle against the object. This step is needed because Invoke runs
    // exactly the method it is handed and does not dispatch by itself.
    ScriptMethodPtr resolved = api->VirtualMethod(circle, Method(UserClass("Shape"), "Name"));
    EXPECT_EQ(api->MethodClass(resolved), UserClass("Circle"));
    EXPECT_EQ(Text(api->Invoke(resolved, circle, nullptr, &exception)), "circle");
}

// The runtime's own invoke, beside the adapter's Invoke, which serves parameterless instance
// methods returning nothing through a direct entry: both must leave the same state and report
// the same exception.
using RuntimeInvoke = void* (*)(void* method, void* target, void** arguments, void** exception);

TEST_F(MonoRuntimeTest, DirectEntryCallsMatchTheRuntimeInvokeIncludingExceptions)
{
    // Takes the function from the symbols already loaded into the process, so the comparison runs
    // against the very runtime the adapter started. The lookup works only while the library's
    // symbols are globally visible.
    const auto runtimeInvoke = reinterpret_cast<RuntimeInvoke>(::dlsym(RTLD_DEFAULT, "mono_runtime_invoke"));
    ASSERT_NE(runtimeInvoke, nullptr);
    ScriptClassPtr tally = UserClass("Tally");
    ScriptClassPtr doubled = UserClass("DoubleTally");
    ScriptMethodPtr count = Method(tally, "Count");
    // Object.ToString, resolved on each exception to the exception's own text.
    ScriptMethodPtr toString = Method(api->ClassParent(UserClass("Refusing")), "ToString");
    ASSERT_NE(toString, nullptr);
    // Calls the exception's own ToString and keeps the first line. The lines after it hold the
    // stack trace, which may differ between the two call paths. Text without a line break is kept
    // whole, since substr accepts npos as a length.
    const auto firstLine = [&](ScriptObjectPtr exception) {
        ScriptObjectPtr ignored = nullptr;
        const std::string text = Text(api->Invoke(api->VirtualMethod(exception, toString), exception, nullptr, &ignored));
        return text.substr(0, text.find('\n'));
    };

    struct Case {
        ScriptClassPtr instanceClass;
        ScriptMethodPtr method;
        // Tally's step adds 1 and DoubleTally's adds 2, so two calls give 2 or 4 depending on
        // which body ran. A refusing call leaves the count at 0.
        int32_t countAfterTwo;  // after two calls
        bool throws;
    };
    const Case cases[] = {
        {tally, Method(tally, "Step"), 2, false},
        // The base method handle on a derived object: neither path dispatches virtually.
        {doubled, Method(tally, "Step"), 2, false},
        {doubled, Method(doubled, "Step"), 4, false},
        {tally, Method(tally, "Refuse"), 0, true},
    };
    for (const Case& entry : cases) {
        ASSERT_NE(entry.method, nullptr);
        // One object per path, so that each count shows the work of one path alone. Both start at
        // zero because new objects are zeroed and no constructor is run.
        ScriptObjectPtr viaAdapter = api->NewObject(domain, entry.instanceClass);
        ScriptObjectPtr viaRuntime = api->NewObject(domain, entry.instanceClass);
        // The second round checks that a repeated call on the same method and object behaves like
        // the first, also after an exception.
        for (int call = 0; call < 2; ++call) {
            ScriptObjectPtr adapterException = reinterpret_cast<ScriptObjectPtr>(1);
            void* runtimeException = nullptr;
            EXPECT_EQ(api->Invoke(entry.method, viaAdapter, nullptr, &adapterException), nullptr);
            EXPECT_EQ(runtimeInvoke(entry.method, viaRuntime, nullptr, &runtimeException), nullptr);
            ASSERT_EQ(adapterException != nullptr, entry.throws);
            ASSERT_EQ(runtimeException != nullptr, entry.throws);
            if (entry.throws) {
                EXPECT_EQ(api->ObjectClass(adapterException),
                          api->ObjectClass(static_cast<ScriptObjectPtr>(runtimeException)));
                const std::string adapterText = firstLine(adapterException);
                EXPECT_EQ(adapterText, firstLine(static_cast<ScriptObjectPtr>(runtimeException)));
                // The text carries the count at the time of the throw, so it reads 0 in both
                // rounds: the refusal changes nothing.
                EXPECT_NE(adapterText.find("tally refused at 0"), std::string::npos) << adapterText;
            }
        }
        ScriptObjectPtr ignored = nullptr;
        EXPECT_EQ(Unboxed(api->Invoke(count, viaAdapter, nullptr, &ignored)), entry.countAfterTwo);
        EXPECT_EQ(Unboxed(api->Invoke(count, viaRuntime, nullptr, &ignored)), entry.countAfterTwo);
    }

    // Threads share the entries: another thread's calls land on the same object.
    ScriptObjectPtr shared = api->NewObject(domain, tally);
    // The worker must attach before it touches objects and detach before it ends. Its three steps
    // and the one made here after the join add up to 4, with no step running at the same time as
    // another.
    std::thread other([&] {
        ScriptThreadPtr thread = api->AttachThread(domain);
        ScriptObjectPtr ignored = nullptr;
        for (int call = 0; call < 3; ++call)
            api->Invoke(Method(tally, "Step"), shared, nullptr, &ignored);
        api->DetachThread(thread);
    });
    other.join();
    ScriptObjectPtr ignored = nullptr;
    api->Invoke(Method(tally, "Step"), shared, nullptr, &ignored);
    EXPECT_EQ(Unboxed(api->Invoke(count, shared, nullptr, &ignored)), 4);
}

// Methods that answer a bool or a reference take a direct entry too: each answer, each
// exception and each null after an exception matches the runtime's own invoke.
TEST_F(MonoRuntimeTest, DirectEntryAnswersMatchTheRuntimeInvoke)
{
    const auto runtimeInvoke = reinterpret_cast<RuntimeInvoke>(::dlsym(RTLD_DEFAULT, "mono_runtime_invoke"));
    ASSERT_NE(runtimeInvoke, nullptr);
    ScriptClassPtr tally = UserClass("Tally");
    ScriptClassPtr doubled = UserClass("DoubleTally");
    // Selects how answers are compared: by bool value, by identity with the object the method was
    // called on, by string content, or as null.
    enum class Answer { Bool, Same, Text, Null };
    // The instance class and the class the method is looked up on are kept apart, so that a base
    // method can be run on a derived object.
    struct Case {
        ScriptClassPtr instanceClass;
        const char* methodClass;
        const char* method;
        Answer answer;
        bool throws;
    };
    const Case cases[] = {
        {tally, "Tally", "Few", Answer::Bool, false},
        // The base method handle on a derived object runs the base method on both paths.
        {doubled, "Tally", "Few", Answer::Bool, false},
        {doubled, "DoubleTally", "Few", Answer::Bool, false},
        {tally, "Tally", "RefuseAnswer", Answer::Bool, true},
        {tally, "Tally", "Self", Answer::Same, false},
        {doubled, "Tally", "Self", Answer::Same, false},
        {tally, "Tally", "Label", Answer::Text, false},
        {tally, "Tally", "Nothing", Answer::Null, false},
    };
    ScriptMethodPtr step = Method(tally, "Step");
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.method);
        ScriptMethodPtr method = Method(UserClass(entry.methodClass), entry.method);
        ASSERT_NE(method, nullptr);
        // One object for each way of calling: Invoke, the runtime's own invoke, InvokeBool and the
        // direct entry. They are stepped alike, so their answers stay comparable from round to
        // round.
        ScriptObjectPtr viaAdapter = api->NewObject(domain, entry.instanceClass);
        ScriptObjectPtr viaRuntime = api->NewObject(domain, entry.instanceClass);
        ScriptObjectPtr viaBool = api->NewObject(domain, entry.instanceClass);
        ScriptObjectPtr viaEntry = api->NewObject(domain, entry.instanceClass);
        // A direct entry is handed out for the method's own result kind, and only where the
        // object's class does not override the method (there its callers keep to Invoke).
        const bool overridden = entry.instanceClass == doubled && std::strcmp(entry.methodClass, "Tally") == 0 &&
                                std::strcmp(entry.method, "Few") == 0;
        const ScriptDirectBoolEntry boolEntry = api->DirectEntryReturningBool(method, viaEntry);
        const ScriptDirectReferenceEntry referenceEntry = api->DirectEntryReturningReference(method, viaEntry);
        // Every method in the table has a result, so asking for an entry without one must be
        // refused; calling through the wrong signature would misread the return value.
        EXPECT_EQ(api->DirectEntryWithoutResult(method, viaEntry), nullptr);
        EXPECT_EQ(boolEntry != nullptr, entry.answer == Answer::Bool && !overridden);
        EXPECT_EQ(referenceEntry != nullptr, entry.answer != Answer::Bool);
        // DoubleTally overrides the step, so its objects get no entry for the base handle and the
        // loop below steps them through Invoke.
        const ScriptDirectEntry stepEntry = api->DirectEntryWithoutResult(step, viaEntry);
        EXPECT_EQ(stepEntry != nullptr, entry.instanceClass == tally);
        // Counts 0, then 2 (the derived step counts twice): the bool answers change on the way.
        for (int call = 0; call < 3; ++call) {
            ScriptObjectPtr adapterException = reinterpret_cast<ScriptObjectPtr>(1);
            ScriptObjectPtr boolException = reinterpret_cast<ScriptObjectPtr>(1);
            void* runtimeException = nullptr;
            ScriptObjectPtr adapterAnswer = api->Invoke(method, viaAdapter, nullptr, &adapterException);
            auto* runtimeAnswer = static_cast<ScriptObjectPtr>(runtimeInvoke(method, viaRuntime, nullptr, &runtimeException));
            // For methods that answer a reference the call is skipped: the 0 is a filler and
            // boolException keeps its start value 1, which is why that word is checked for bool
            // methods alone.
            const int32_t boolAnswer =
                entry.answer == Answer::Bool ? api->InvokeBool(method, viaBool, nullptr, &boolException) : 0;
            // Unlike the other words this one starts at null: the check below asks that an
            // exception sets it, not that a success clears it.
            ScriptObjectPtr entryException = nullptr;
            uint8_t entryBool = 0;
            ScriptObjectPtr entryAnswer = nullptr;
            // Picks the caller by which entry was handed out. The last branch serves the
            // overridden case, the base Few on a DoubleTally, where no entry exists and InvokeBool
            // is used instead.
            if (boolEntry != nullptr)
                entryBool = boolEntry(viaEntry, &entryException);
            else if (referenceEntry != nullptr)
                entryAnswer = referenceEntry(viaEntry, &entryException);
            else
                entryBool = uint8_t(api->InvokeBool(method, viaEntry, nullptr, &entryException));
            ASSERT_EQ(entryException != nullptr, entry.throws);
            ASSERT_EQ(adapterException != nullptr, entry.throws);
            ASSERT_EQ(runtimeException != nullptr, entry.throws);
            if (entry.answer == Answer::Bool) {
                ASSERT_EQ(boolException != nullptr, entry.throws);
            }
            // After an exception each path must give null or 0 besides the exception itself, so a
            // caller that reads the result first finds no stray value. The round ends here without
            // stepping, and the next one repeats the refusal from the same state.
            if (entry.throws) {
                EXPECT_EQ(adapterAnswer, nullptr);
                EXPECT_EQ(boolAnswer, 0);
                EXPECT_EQ(api->ObjectClass(adapterException),
                          api->ObjectClass(static_cast<ScriptObjectPtr>(runtimeException)));
                EXPECT_EQ(api->ObjectClass(boolException),
                          api->ObjectClass(static_cast<ScriptObjectPtr>(runtimeException)));
                EXPECT_EQ(entryBool, 0);
                EXPECT_EQ(api->ObjectClass(entryException),
                          api->ObjectClass(static_cast<ScriptObjectPtr>(runtimeException)));
                continue;
            }
            switch (entry.answer) {
            case Answer::Bool:
                ASSERT_NE(adapterAnswer, nullptr);
                ASSERT_NE(runtimeAnswer, nullptr);
                EXPECT_EQ(api->ObjectClass(adapterAnswer), api->ObjectClass(runtimeAnswer));
                // Unboxed reads four bytes while a bool fills one; the mask drops the three bytes
                // that do not belong to the value.
                EXPECT_EQ(Unboxed(adapterAnswer) & 0xFF, Unboxed(runtimeAnswer) & 0xFF) << "call " << call;
                EXPECT_EQ(boolAnswer, Unboxed(runtimeAnswer) & 0xFF) << "call " << call;
                EXPECT_EQ(entryBool, Unboxed(runtimeAnswer) & 0xFF) << "call " << call;
                break;
            case Answer::Same:
                // Each path was given its own object, so each answer is compared with that object
                // and not with the other answers.
                EXPECT_EQ(adapterAnswer, viaAdapter);
                EXPECT_EQ(runtimeAnswer, viaRuntime);
                EXPECT_EQ(entryAnswer, viaEntry);
                break;
            case Answer::Text:
                // The calls may build separate string objects, so the contents are compared rather
                // than the pointers.
                EXPECT_EQ(Text(adapterAnswer), Text(runtimeAnswer));
                EXPECT_EQ(Text(entryAnswer), Text(runtimeAnswer));
                break;
            case Answer::Null:
                EXPECT_EQ(adapterAnswer, nullptr);
                EXPECT_EQ(runtimeAnswer, nullptr);
                EXPECT_EQ(entryAnswer, nullptr);
                break;
            }
            ScriptObjectPtr ignored = nullptr;
            // All four objects take the same base step between rounds, each by its own route, so
            // that the next round starts from equal counts and the bool answers can change.
            api->Invoke(step, viaAdapter, nullptr, &ignored);
            api->Invoke(step, viaBool, nullptr, &ignored);
            if (stepEntry != nullptr)
                stepEntry(viaEntry, &ignored);
            else
                api->Invoke(step, viaEntry, nullptr, &ignored);
            runtimeInvoke(step, viaRuntime, nullptr, reinterpret_cast<void**>(&ignored));
        }
    }
}

// The path check hook is a plain function pointer and cannot capture anything, so the paths it
// sees are recorded here, in the order they were asked for.
std::vector<std::string> checkedPaths;
// Answers 0 to refuse and 1 to allow. It matches on part of the path, so the extra assembly is
// refused in whatever folder it is looked for, and other paths pass.
int32_t RefuseExtra(const char* path)
{
    checkedPaths.push_back(path);
    return std::strstr(path, "EngineTestExtra") ? 0 : 1;
}
int32_t AllowAll(const char* path)
{
    checkedPaths.push_back(path);
    return 1;
}

TEST_F(MonoRuntimeTest, AssembliesLoadOnlyFromTheSearchFoldersAndOnlyWhereThePathCheckAllows)
{
    ScriptAssemblyName name;
    ASSERT_NE(api->ParseAssemblyName("EngineTestExtra", &name), 0);
    // The refused attempts come before the allowed one, so that no copy of the assembly already
    // loaded under this name can answer them.
    api->SetPathCheckHook(&RefuseExtra);
    EXPECT_EQ(api->LoadAssemblyByName(&name), nullptr);
    // One single question: the hook is asked once for the one candidate file, and its refusal ends
    // the search. The size is a fatal check because the next line reads the first entry.
    ASSERT_EQ(checkedPaths.size(), 1u);
    EXPECT_EQ(checkedPaths[0], ScriptDir + "/EngineTestExtra.dll");

    // An image opened from memory is refused at its load under a refused path.
    std::string extraPath = ScriptDir + "/EngineTestExtra.dll";
    std::vector<char> bytes = ReadFile(extraPath);
    int32_t status = 0;
    ScriptImagePtr image =
        api->OpenImageFromData(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &status, 0, extraPath.c_str());
    // Opening the bytes succeeds even under the refusing hook; the refusal comes at the load that
    // follows, which returns null and sets a non-zero status.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(api->LoadAssemblyFromImage(image, extraPath.c_str(), &status, 0), nullptr);
    EXPECT_NE(status, 0);
    // A refused load does not take the image over, so it is closed here.
    api->CloseImage(image);

    // Names with separators never reach the file system.
    ScriptAssemblyName outside;
    // Either outcome is accepted: the parser may reject the name, or it accepts it and the load
    // must fail. The record is freed just in the second case, where parsing filled it.
    if (api->ParseAssemblyName("../EngineTestExtra", &outside)) {
        EXPECT_EQ(api->LoadAssemblyByName(&outside), nullptr);
        api->FreeAssemblyName(&outside);
    }

    // The name parsed at the start is used again, so the hook's answer is what changed between the
    // failed load and this one.
    api->SetPathCheckHook(&AllowAll);
    ScriptAssemblyPtr loaded = api->LoadAssemblyByName(&name);
    ASSERT_NE(loaded, nullptr);
    ScriptClassPtr marker = api->FindClass(api->AssemblyImage(loaded), "EngineTestsExtra", "Marker");
    ScriptObjectPtr exception = nullptr;
    // Running a method of the loaded class and getting 31 shows that the assembly is usable and
    // not merely found.
    EXPECT_EQ(Unboxed(api->Invoke(Method(marker, "Value"), nullptr, nullptr, &exception)), 31);
    api->FreeAssemblyName(&name);
    // Freeing clears the record's pointer, which is what makes the second call below harmless.
    EXPECT_EQ(name.runtimeRecord, nullptr);
    api->FreeAssemblyName(&name);  // an empty record does nothing
}

int nativeCallsUnwound = 0;

// Counts destructor runs on a normal return as well as on a raise, so the total equals the number
// of native calls that were fully left.
struct UnwindWitness {
    ~UnwindWitness() { ++nativeCallsUnwound; }
};

// Answers twice the index for 0 to 3 and raises for anything else. The size in the message, 64 /
// 16 = 4, is read from the string while it is still alive and checks the formatting of a second
// argument.
int32_t NativeElement(int32_t index)
{
    UnwindWitness witness;
    std::string held(64, 'x');  // a heap block alive across the raise: the leak check sees it freed
    // The raise does not come back to this function, so the return below is reached with a valid
    // index only.
    if (index < 0 || index >= 4)
        ScriptRaiseFormat(ScriptRaiseKind::OutOfRange, "index %d is outside 0..3 (%zu)", index, held.size() / 16);
    return index * 2;
}

TEST_F(MonoRuntimeTest, NativeCallRaisesAnExceptionThatScriptCodeCatches)
{
    // The name spells out namespace, class and method as the script declares them, and is
    // registered before any script code calls it. The template wraps the native function so that a
    // raise inside it becomes a script exception.
    api->RegisterInternalCall("EngineTests.Calls::NativeElement", ScriptNativeCallAddress<&NativeElement>());
    ScriptClassPtr calls = UserClass("Calls");
    ScriptObjectPtr exception = nullptr;

    int32_t good = 2;
    void* goodArguments[] = {&good};
    // The script method answers with the message it caught, or "none" when nothing was thrown, as
    // for the valid index 2.
    EXPECT_EQ(Text(api->Invoke(Method(calls, "CatchNative"), nullptr, goodArguments, &exception)), "none");

    int32_t bad = 7;
    void* badArguments[] = {&bad};
    EXPECT_EQ(Text(api->Invoke(Method(calls, "CatchNative"), nullptr, badArguments, &exception)),
              "index 7 is outside 0..3 (4)");
    // The script caught the exception itself, so nothing may reach the native caller.
    EXPECT_EQ(exception, nullptr);

    // Uncaught, it reaches the native caller through the out word.
    EXPECT_EQ(api->Invoke(Method(calls, "NativeElement"), nullptr, badArguments, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(api->ClassName(api->ObjectClass(exception)), "IndexOutOfRangeException");
    // One normal return for index 2 and two raises for index 7, one caught in script code and one
    // not.
    EXPECT_EQ(nativeCallsUnwound, 3);  // every native frame ran its destructors
    // Leaving by a raise must lower the depth as a normal return does, or it would grow with every
    // exception.
    EXPECT_EQ(ScriptNativeCallDepth(), 0u);
}

TEST_F(MonoRuntimeTest, TracesNameTheSourceFileAndLineFromTheDebugData)
{
    ScriptObjectPtr exception = nullptr;
    void* failArguments[] = {api->NewString("traced")};
    api->Invoke(Method(UserClass("Calls"), "Fail"), nullptr, failArguments, &exception);
    ASSERT_NE(exception, nullptr);

    ScriptClassPtr support = api->FindClass(core, "Engine.Core", "ScriptSupport");
    ASSERT_NE(support, nullptr);
    ScriptObjectPtr message = nullptr;
    ScriptObjectPtr trace = nullptr;
    // The exception goes in as an object, while the other two are out parameters and are passed as
    // the addresses of the words that the script fills.
    void* describeArguments[] = {exception, &message, &trace};
    // A separate word, so that a failure while describing does not overwrite the exception being
    // described.
    ScriptObjectPtr describeException = nullptr;
    api->Invoke(Method(support, "DescribeException"), nullptr, describeArguments, &describeException);
    ASSERT_EQ(describeException, nullptr);
    EXPECT_EQ(Text(message), "InvalidOperationException: traced");
    // The line number is that of the throwing statement in the user source, so adding lines above
    // it there means changing the number here. A search is used because the trace holds more than
    // this position.
    EXPECT_NE(Text(trace).find(std::string(ENGINE_TEST_USER_SOURCE) + ":12"), std::string::npos) << Text(trace);
}

// Where the script code that called a native call stands: the first word on the stack above
// the native frames that the runtime knows as code of that method, looked up in the debug data.
// The scan reads other frames' words, which the address sanitizer would take for overflows.
std::string calledFrom;
// Kept out of line so that the scan starts at a frame of its own and moves towards its callers,
// whose frames lie at higher addresses. It stores the first match in calledFrom and leaves that
// empty when there is none.
__attribute__((no_sanitize_address, noinline)) void FindManagedCaller()
{
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    auto* word = static_cast<void* const*>(__builtin_frame_address(0));
    // The bound limits the scan to 4096 words, 32 KiB with 8-byte pointers, and a filled result
    // ends it early.
    for (int i = 0; i < 4096 && calledFrom.empty(); ++i) {
        const ScriptCodeInfo* info = api.CodeInfo(api.CurrentDomain(), word[i]);
        // Most words on a stack are not code addresses and give no info; addresses inside other
        // methods are passed over by name.
        if (!info || std::strcmp(api.MethodName(info->method), "CallNativeWhere") != 0)
            continue;
        // The debug data is looked up by distance from the start of the method's code, not by
        // absolute address.
        auto offset = static_cast<uint32_t>(static_cast<const char*>(word[i]) - static_cast<const char*>(info->codeStart));
        // A code address without a source position leaves the result empty, so the scan goes on to
        // the next word. File and line are copied out before the record is freed.
        if (ScriptSourceLocation* location = api.SourceLocation(info->method, offset, api.CurrentDomain())) {
            calledFrom = std::string(location->file) + ":" + std::to_string(location->line);
            api.FreeSourceLocation(location);
        }
    }
}

// Returns nothing to the script; the position found travels to the test through calledFrom.
void NativeWhere() { FindManagedCaller(); }

TEST_F(MonoRuntimeTest, CodeAddressesMapToTheirSourceLines)
{
    api->RegisterInternalCall("EngineTests.Calls::NativeWhere", ScriptNativeCallAddress<&NativeWhere>());
    ScriptObjectPtr exception = nullptr;
    api->Invoke(Method(UserClass("Calls"), "CallNativeWhere"), nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    // Mono gives a return address the line of the statement after the call when the call ends
    // its own statement: the call's line or the next one.
    const std::string source = ENGINE_TEST_USER_SOURCE;
    EXPECT_TRUE(calledFrom == source + ":54" || calledFrom == source + ":55") << calledFrom;
    int local = 0;
    // The address of a local variable lies on the stack, so the lookup must answer null. The stack
    // scan above depends on this for the words that are not code.
    EXPECT_EQ(api->CodeInfo(domain, &local), nullptr);  // not code at all
}

TEST_F(MonoRuntimeTest, WrapperPointerSitsAtTheBaseClassFieldAndClassDataIsKept)
{
    ScriptClassPtr base = api->FindClass(core, "Engine.Core", "EngineObject");
    ASSERT_NE(base, nullptr);
    ScriptFieldPtr pointerField = api->FieldByName(base, "nativePointer");
    ASSERT_NE(pointerField, nullptr);
    // The pointer is the first field after the object header, the same place in the base class and
    // in every class derived from it.
    EXPECT_EQ(api->FieldOffset(pointerField), GetScriptObjectLayout().objectHeaderSize);
    // Has to come before the wrapper reads and writes below, which find the field through this
    // offset.
    SetScriptWrapperNativePointerOffset(api->FieldOffset(pointerField));

    ScriptClassPtr bound = UserClass("Bound");
    // The lookup does not climb to base classes, so the offset has to be taken from EngineObject
    // itself.
    EXPECT_EQ(api->FieldByName(bound, "nativePointer"), nullptr);  // only the class's own fields
    ScriptObjectPtr wrapper = api->NewObject(domain, bound);
    int native = 0;
    // Any non-null address will do; here it is that of a local. Native code writes the field
    // directly, and IsBound then shows that script code sees the same value.
    ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), wrapper, &native);
    EXPECT_EQ(ScriptLayoutWrapperNativePointer(GetScriptObjectLayout(), wrapper), &native);
    ScriptObjectPtr exception = nullptr;
    void* arguments[] = {wrapper};
    ScriptMethodPtr isBound = Method(UserClass("Calls"), "IsBound");
    // Reads the box as a one-byte bool, so no mask is needed as with Unboxed.
    EXPECT_EQ(*static_cast<bool*>(ScriptLayoutBoxedValue(GetScriptObjectLayout(),
                                                         api->Invoke(isBound, nullptr, arguments, &exception))),
              true);
    ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), wrapper, nullptr);
    EXPECT_EQ(*static_cast<bool*>(ScriptLayoutBoxedValue(GetScriptObjectLayout(),
                                                         api->Invoke(isBound, nullptr, arguments, &exception))),
              false);

    EXPECT_LT(api->ClassUserDataOffset(), 0);
    // A class starts without data, so null can stand for "not set yet".
    EXPECT_EQ(api->ClassUserData(bound), nullptr);
    api->SetClassUserData(bound, &native);
    EXPECT_EQ(api->ClassUserData(bound), &native);
    // The data belongs to one class: setting it on Bound must not show up on EngineObject.
    EXPECT_EQ(api->ClassUserData(base), nullptr);
}

}  // namespace
