/*
 * Checks the fake script runtime that stands in for Mono, by calling its function table the way an
 * engine would and comparing the answers with what was declared on the fake. Each test installs a
 * new fake, declares images, classes, fields and methods on it, and then works through the table;
 * the fake records calls, outstanding copies and pending errors along the way. Object memory is
 * read through the layout the fake publishes, not through fixed offsets. Script method bodies are
 * lambdas that Invoke runs, which lets native code, raises and exceptions be followed from end to
 * end in one process.
 */
#include "platform/script_fake/script_fake_runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/script_runtime/script_native_call.h"
#include "tests/support/report_capture.h"

namespace {

// Install comes before each test body, because GetScriptRuntimeApi and GetScriptObjectLayout,
// which some tests call, must answer for this fake.
class ScriptFakeRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.Install()); }

    ScriptFakeRuntime fake;
    // Bound to the fake above, so it has to be declared after it: members are initialized in the
    // order of declaration.
    const ScriptRuntimeApi& api = fake.Api();
};

}  // namespace

TEST_F(ScriptFakeRuntimeTest, LayoutIsSoundAndUnlikeMonos)
{
    const ScriptObjectLayout layout = ScriptFakeRuntime::Layout();
    EXPECT_TRUE(ScriptObjectLayoutIsSound(layout, nullptr));
    EXPECT_EQ(layout.objectHeaderSize, 24u);
    // Every word sits elsewhere than on Mono (16, 16/20, 24/32, 16), so a constant fails.
    EXPECT_NE(layout.stringLengthOffset, 16u);
    EXPECT_NE(layout.stringCharsOffset, 20u);
    EXPECT_NE(layout.arrayLengthOffset, 24u);
    EXPECT_NE(layout.arrayDataOffset, 32u);
    EXPECT_NE(layout.boxedValueOffset, 16u);
    // The layout in use across the program must be the fake's own once it is installed.
    EXPECT_EQ(GetScriptObjectLayout(), layout);
    // Instance fields begin after the header.
    ScriptClassPtr klass = fake.AddClass(fake.AddImage("User"), "", "Holder", nullptr);
    ScriptFieldPtr field = fake.AddField(klass, "value", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")));
    // The class has no parent and this is its first field, so it sits directly behind the 24-byte
    // header.
    EXPECT_EQ(api.FieldOffset(field), layout.objectHeaderSize);
    // The header word is the class itself: no vtable lies between.
    EXPECT_EQ(layout.classRecordClassOffset, ScriptObjectLayout::NoClassRecord);
    // A plain object, a string and an array: the three kinds whose memory differs behind the
    // header. Reading the class through the layout must agree with asking the runtime for each.
    const ScriptObjectPtr objects[] = {fake.NewObject(klass), fake.NewString(u"abc"),
                                       api.NewArray(api.RootDomain(), fake.CoreClass("Int32"), 2)};
    for (const ScriptObjectPtr object : objects)
        EXPECT_EQ(ScriptLayoutObjectClass(layout, object), api.ObjectClass(object));
}

TEST_F(ScriptFakeRuntimeTest, EveryCallIsCountedAndLoggedInOrder)
{
    // Drops whatever was counted before, so the numbers below belong to this test alone.
    fake.ClearCalls();
    // Goes through the global table while the following calls use the fixture's reference; both
    // must reach the same counters.
    ScriptStringPtr text = GetScriptRuntimeApi().NewString("abc");
    char* copy = api.StringToUtf8(text);
    api.Free(copy);
    api.Free(nullptr);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::NewString), 1u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::Free), 2u);
    // One NewString, one StringToUtf8 and two Free. Freeing null does nothing useful but is still
    // a call, so it counts.
    EXPECT_EQ(fake.TotalCalls(), 4u);
    const std::vector<ScriptRuntimeEntry> expected = {ScriptRuntimeEntry::NewString, ScriptRuntimeEntry::StringToUtf8,
                                                      ScriptRuntimeEntry::Free, ScriptRuntimeEntry::Free};
    EXPECT_EQ(fake.CallLog(), expected);
    fake.ClearCalls();
    EXPECT_EQ(fake.TotalCalls(), 0u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::Free), 0u);
}

TEST_F(ScriptFakeRuntimeTest, StringsRefuseInvalidTextAndRoundTripValidText)
{
    struct Case {
        const char* name;
        const char* bytes;
    };
    // In the table, C0 AF spells "/" (U+002F) in two bytes where one is enough, ED A0 80 is the
    // surrogate U+D800, and F4 90 80 80 is U+110000, one past the last code point. E2 82 lacks the
    // third byte its lead byte promises. The z after \x80 also ends the escape, as it is no hex
    // digit.
    const Case invalid[] = {
        {"stray continuation", "a\x80z"},
        {"cut sequence", "a\xE2\x82"},
        {"overlong slash", "\xC0\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"byte 0xFF", "\xFF"},
    };
    for (const Case& item : invalid) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(api.NewString(item.bytes), nullptr);
        // The form with a length has to refuse the same bytes as the form that stops at the
        // terminator.
        EXPECT_EQ(api.NewStringLength(api.CurrentDomain(), item.bytes, static_cast<int32_t>(std::strlen(item.bytes))),
                  nullptr);
    }
    // A high surrogate followed by an ordinary letter, then a low surrogate on its own: UTF-16
    // needs the two as a pair, so neither text is valid.
    EXPECT_EQ(api.NewStringUtf16(u"a\xD800z"), nullptr);
    EXPECT_EQ(api.NewStringUtf16(u"\xDC00"), nullptr);

    // Has a two-byte and a four-byte sequence. In UTF-16 units that is c, a, f, é and the space
    // for 5, plus 2 for the emoji, which gives 7.
    const char* valid = "caf\xC3\xA9 \xF0\x9F\x99\x82";
    ScriptStringPtr text = api.NewString(valid);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ScriptLayoutStringLength(GetScriptObjectLayout(), text), 7);  // the emoji takes two units
    char* copy = api.StringToUtf8(text);
    EXPECT_STREQ(copy, valid);
    // The UTF-8 copy belongs to the caller until it is handed to Free, and the fake counts those
    // still out. This is how a test finds a forgotten Free.
    EXPECT_EQ(fake.OutstandingCopies(), 1);
    api.Free(copy);
    EXPECT_EQ(fake.OutstandingCopies(), 0);
    // Length form: embedded bytes past the count are not read.
    ScriptStringPtr prefix = api.NewStringLength(api.CurrentDomain(), "abcdef", 3);
    EXPECT_EQ(ScriptLayoutStringLength(GetScriptObjectLayout(), prefix), 3);
}

TEST_F(ScriptFakeRuntimeTest, ClassesFieldsAndMethodsIterateInDeclarationOrder)
{
    ScriptImagePtr image = fake.AddImage("User");
    ScriptClassPtr a = fake.AddClass(image, "Game", "A", nullptr);
    ScriptClassPtr b = fake.AddClass(image, "Game", "B", a);
    ScriptClassPtr inner = fake.AddClass(image, "Game", "Inner", nullptr, {.nestingClass = b});
    ScriptFieldPtr first = fake.AddField(a, "first", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")));
    ScriptFieldPtr second = fake.AddField(b, "second", ScriptFakeRuntime::TypeOf(fake.CoreClass("String")));
    ScriptMethodPtr update = fake.AddMethod(b, "Update", {});
    // A second method of the same name with other parameters. It must be kept as a method of its
    // own, as the walk below shows.
    ScriptMethodPtr twice = fake.AddMethod(b, "Update", {.parameters = {ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"))}});

    EXPECT_EQ(api.FindClass(image, "Game", "B"), b);
    EXPECT_EQ(api.FindClass(image, "Game", "Inner"), nullptr);  // nested classes are found through their declarer
    EXPECT_EQ(api.ClassParent(b), a);
    EXPECT_EQ(api.ClassNestingClass(inner), b);
    // The last argument says whether interfaces count. A base class is found with 0, while the
    // interface further down is found with 1 and not with 0.
    EXPECT_NE(api.IsSubclassOf(b, a, 0), 0);
    EXPECT_EQ(api.IsSubclassOf(a, b, 1), 0);
    ScriptClassPtr enumerator = fake.AddClass(image, "System.Collections", "IEnumerator", nullptr, {.isInterface = true});
    // The interface is given to A after B was derived from it, and B must still be seen to have
    // it.
    fake.AddInterface(a, enumerator);
    EXPECT_NE(api.IsSubclassOf(b, enumerator, 1), 0);  // inherited from A
    EXPECT_EQ(api.IsSubclassOf(b, enumerator, 0), 0);
    // A derived class's fields lie behind those of its base.
    EXPECT_GT(api.FieldOffset(second), api.FieldOffset(first));
    {
        // B's fields are laid out: a late field of A would overlap them and is refused.
        ReportCapture reports;
        EXPECT_EQ(fake.AddField(a, "late", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"))), nullptr);
        EXPECT_EQ(reports.Count(), 1u);
    }

    // The iterator starts as null, carries the position between calls, and a null result marks the
    // end. It is set back to null before a walk over another kind of member.
    void* iterator = nullptr;
    EXPECT_EQ(api.IterateMethods(b, &iterator), update);
    EXPECT_EQ(api.IterateMethods(b, &iterator), twice);
    EXPECT_EQ(api.IterateMethods(b, &iterator), nullptr);
    iterator = nullptr;
    EXPECT_EQ(api.IterateFields(b, &iterator), second);  // the class's own fields only
    EXPECT_EQ(api.IterateFields(b, &iterator), nullptr);
    iterator = nullptr;
    EXPECT_EQ(api.IterateNestedClasses(b, &iterator), inner);

    ScriptSignaturePtr signature = api.MethodSignature(twice);
    // The count covers declared parameters; the target of an instance method is told separately by
    // SignatureHasThis.
    EXPECT_EQ(api.SignatureParameterCount(signature), 1u);
    EXPECT_EQ(api.SignatureHasThis(signature), 1);
    EXPECT_EQ(api.TypeCode(api.SignatureReturnType(signature)), 1);  // void
    iterator = nullptr;
    // The type code of the Int32 parameter. The next call returns null, as the method has just
    // one.
    EXPECT_EQ(api.TypeCode(api.IterateParameterTypes(signature, &iterator)), 8);
    EXPECT_EQ(api.IterateParameterTypes(signature, &iterator), nullptr);

    // Type objects go through the runtime, not a fixed word.
    ScriptObjectPtr typeObject = api.TypeObject(api.CurrentDomain(), api.ClassType(b));
    // From class to type, to type object, and back again: the round trip must end at the same
    // class.
    EXPECT_EQ(api.ClassFromType(api.TypeOfTypeObject(typeObject)), b);
}

TEST_F(ScriptFakeRuntimeTest, InvokeRunsTheBodyAndReturnsItsThrowThroughTheOutWord)
{
    ScriptClassPtr klass = fake.AddClass(fake.AddImage("User"), "", "Thrower", nullptr);
    // A body receives the target, an array of pointers to the argument values, and the word for an
    // exception. This one is static, so the target is unused; it returns its sum as a string
    // object, which saves unboxing.
    ScriptMethodPtr add = fake.AddMethod(klass, "Add", {.isStatic = true, .body = [&](void*, void** arguments, ScriptObjectPtr*) {
        const int32_t sum = *static_cast<int32_t*>(arguments[0]) + *static_cast<int32_t*>(arguments[1]);
        return static_cast<ScriptObjectPtr>(api.NewString(std::to_string(sum).c_str()));
    }});
    // A body throws by storing an exception object in the out word and returning null.
    ScriptMethodPtr fail = fake.AddMethod(klass, "Fail", {.body = [&](void*, void**, ScriptObjectPtr* exception) {
        *exception = fake.NewException("System", "InvalidOperationException", "from script");
        return ScriptObjectPtr{};
    }});

    int32_t left = 2, right = 40;
    void* arguments[] = {&left, &right};
    // Starts as a pointer that is not null, so the check after the call proves that Invoke clears
    // the word when nothing is thrown.
    ScriptObjectPtr exception = reinterpret_cast<ScriptObjectPtr>(&left);  // overwritten either way
    ScriptObjectPtr result = api.Invoke(add, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
    char* text = api.StringToUtf8(static_cast<ScriptStringPtr>(result));
    EXPECT_STREQ(text, "42");
    api.Free(text);

    // Fail is not static, so it needs an object to run on; Add was invoked with null.
    ScriptObjectPtr target = api.NewObject(api.CurrentDomain(), klass);
    EXPECT_EQ(api.Invoke(fail, target, nullptr, &exception), nullptr);
    EXPECT_EQ(fake.ClassNameOf(exception), "InvalidOperationException");
    EXPECT_EQ(fake.ExceptionMessage(exception), "from script");
}

namespace {
// Index 1 gives 10. Index 5 raises, and the calling script then receives 0, not 50.
int32_t NativeIndexCheck(int32_t index)
{
    if (index > 2)
        ScriptRaiseFormat(ScriptRaiseKind::OutOfRange, "index %d, count 3", index);
    return index * 10;
}
}  // namespace

TEST_F(ScriptFakeRuntimeTest, ARaiseInARegisteredNativeCallIsThrownInTheCallingScript)
{
    // What is registered is the address that ScriptNativeCallAddress supplies for the function,
    // not the function's own. The name is the key by which FindInternalCall gives it back.
    api.RegisterInternalCall("Engine.Native::IndexCheck", ScriptNativeCallAddress<&NativeIndexCheck>());
    ASSERT_EQ(fake.InternalCalls().size(), 1u);
    using NativeFunction = int32_t (*)(int32_t);
    // The table stores an untyped address, so the cast has to repeat the exact signature of the
    // native function.
    const auto native = reinterpret_cast<NativeFunction>(fake.FindInternalCall("Engine.Native::IndexCheck"));
    ASSERT_NE(native, nullptr);

    // Set to -1, which neither call returns, so a body that did not run would be noticed.
    int32_t seen = -1;
    ScriptClassPtr klass = fake.AddClass(fake.AddImage("User"), "", "Caller", nullptr);
    ScriptMethodPtr call = fake.AddMethod(klass, "Call", {.isStatic = true, .body = [&](void*, void** arguments, ScriptObjectPtr*) {
        seen = native(*static_cast<int32_t*>(arguments[0]));
        return ScriptObjectPtr{};
    }});

    int32_t good = 1;
    void* goodArguments[] = {&good};
    ScriptObjectPtr exception = nullptr;
    api.Invoke(call, nullptr, goodArguments, &exception);
    EXPECT_EQ(seen, 10);
    EXPECT_EQ(exception, nullptr);

    int32_t bad = 5;
    void* badArguments[] = {&bad};
    api.Invoke(call, nullptr, badArguments, &exception);
    // The body did run on after the raise: the native call came back with 0 and the assignment
    // took place. The exception reaches the caller when Invoke ends.
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(fake.ClassNameOf(exception), "IndexOutOfRangeException");
    EXPECT_EQ(fake.ExceptionMessage(exception), "index 5, count 3");
    // Delivering the exception must empty the pending slot, or the next call would be blamed for
    // it.
    EXPECT_EQ(fake.PendingException(), nullptr);
}

TEST_F(ScriptFakeRuntimeTest, UnloadableSignatureLeavesOnePendingLoadError)
{
    ScriptClassPtr klass = fake.AddClass(fake.AddImage("User"), "", "Broken", nullptr);
    // The two methods differ in one point: both signatures fail to load, but the second leaves no
    // load error behind. Callers have to cope with a null signature that comes without a reason.
    ScriptMethodPtr broken = fake.AddMethod(klass, "Missing", {.signatureLoads = false});
    ScriptMethodPtr silent = fake.AddMethod(klass, "Quiet", {.signatureLoads = false, .pendingLoadErrorWhenUnloadable = false});

    EXPECT_EQ(api.MethodSignature(broken), nullptr);
    // Reading the error also takes it, so asking a second time gives null.
    ScriptLoadErrorPtr error = api.PendingLoadError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(api.PendingLoadError(), nullptr);
    const std::string message = fake.ExceptionMessage(api.LoadErrorException(error));
    // The message names the method as "Class:Method", which lets a reader of the log find the one
    // that failed.
    EXPECT_NE(message.find("Broken:Missing"), std::string::npos);

    EXPECT_EQ(api.MethodSignature(silent), nullptr);
    EXPECT_EQ(api.PendingLoadError(), nullptr);
}

TEST_F(ScriptFakeRuntimeTest, ThreadsAreUnattachedUntilTheyAttachAndUnattachedCallsAreCounted)
{
    // Creating the root domain attaches the thread that does it, so the main thread has a current
    // thread from here on.
    ASSERT_NE(api.CreateRootDomain("Engine", "v4.0.30319"), nullptr);
    EXPECT_NE(api.CurrentThread(), nullptr);
    fake.ClearCalls();

    // Written by the worker and read after the join, so they need no lock. Each starts with the
    // value that would fail its check.
    bool currentBefore = true, currentAfter = false;
    std::thread worker([&] {
        currentBefore = api.CurrentThread() != nullptr;
        api.NewString("unattached");
        // The argument is evaluated first, so RootDomain still runs on an unattached thread. With
        // NewString that makes the 2 calls counted below.
        ScriptThreadPtr thread = api.AttachThread(api.RootDomain());
        currentAfter = api.CurrentThread() != nullptr;
        api.DetachThread(thread);
    });
    worker.join();
    EXPECT_FALSE(currentBefore);
    EXPECT_TRUE(currentAfter);
    // NewString and RootDomain ran unattached; CurrentThread and AttachThread may.
    EXPECT_EQ(fake.UnattachedCalls(), 2u);

    // Lets a test play an unattached thread without starting one.
    fake.SetCallingThreadAttached(false);
    EXPECT_EQ(api.CurrentThread(), nullptr);
}

TEST_F(ScriptFakeRuntimeTest, SetUpRecordsItsArgumentsAndTheRootDomainCanFail)
{
    const char* options[] = {""};
    api.ParseOptions(3, options, 0);
    EXPECT_EQ(fake.ParsedOptions(), std::vector<std::string>{""});
    api.SetDirectories("C:\\lib", "C:\\etc");
    api.SetAssemblySearchPath("/a:/b");
    EXPECT_EQ(fake.AssemblyFolder(), "C:\\lib");
    EXPECT_EQ(fake.ConfigurationFolder(), "C:\\etc");
    EXPECT_EQ(fake.AssemblySearchPath(), "/a:/b");

    // A failed creation must leave no root domain behind, and once the switch is off the same call
    // has to work. The new root then also becomes the current domain.
    fake.SetRootDomainFails(true);
    EXPECT_EQ(api.CreateRootDomain("Engine", "v4"), nullptr);
    EXPECT_EQ(api.RootDomain(), nullptr);
    fake.SetRootDomainFails(false);
    EXPECT_NE(api.CreateRootDomain("Engine", "v4"), nullptr);
    EXPECT_EQ(api.CurrentDomain(), api.RootDomain());
}

TEST_F(ScriptFakeRuntimeTest, ImageDataAnswersItsStatusCodes)
{
    ScriptImagePtr good = fake.AddImage("Good");
    ScriptImagePtr badOpen = fake.AddImage("BadOpen");
    ScriptImagePtr badLoad = fake.AddImage("BadLoad");
    // Ties the bytes to an image that was declared before. The two optional numbers are the status
    // for opening and the status for loading; left out, they mean 0, success.
    fake.AddImageData(good, "GOOD");
    fake.AddImageData(badOpen, "OPEN", 5);
    fake.AddImageData(badLoad, "LOAD", 0, 7);
    // Expected results for one input. Opening and loading fail separately: OPEN stops at the first
    // step, LOAD passes it and fails at the second. Bytes that were not declared, and no bytes at
    // all, give BadImageStatus.
    struct Case {
        std::string bytes;
        int32_t openStatus;
        int32_t loadStatus;  // -1: not reached
    };
    const Case cases[] = {
        {"GOOD", 0, 0},
        {"OPEN", 5, -1},
        {"LOAD", 0, 7},
        {"junk", ScriptFakeRuntime::BadImageStatus, -1},
        {"", ScriptFakeRuntime::BadImageStatus, -1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.bytes);
        // Preset to a value that is no expected status, so the check also proves that the call
        // wrote one, on success too. The same is done again before loading.
        int32_t status = -1;
        ScriptImagePtr image = api.OpenImageFromData(item.bytes.data(), static_cast<uint32_t>(item.bytes.size()), 1,
                                                     &status, 0, "path");
        EXPECT_EQ(status, item.openStatus);
        EXPECT_EQ(image == nullptr, item.openStatus != 0);
        if (image == nullptr)
            continue;
        status = -1;
        ScriptAssemblyPtr assembly = api.LoadAssemblyFromImage(image, "path", &status, 0);
        // The image is closed whether or not loading worked. The assembly made from it must still
        // name the same image afterwards.
        api.CloseImage(image);
        EXPECT_EQ(status, item.loadStatus);
        EXPECT_EQ(assembly == nullptr, item.loadStatus != 0);
        if (assembly != nullptr) {
            EXPECT_EQ(api.AssemblyImage(assembly), image);
        }
    }
    ScriptAssemblyName name;
    // The text carries a version, but the assembly is found as plain "Good".
    ASSERT_NE(api.ParseAssemblyName("Good, Version=1.0", &name), 0);
    EXPECT_NE(api.LoadAssemblyByName(&name), nullptr);
    // The parsed name holds copies of its own; without this call the next check would still count
    // them as outstanding.
    api.FreeAssemblyName(&name);
    EXPECT_EQ(fake.OutstandingCopies(), 0);
    // mscorlib is listed although the test did not load it. Good appears once despite being loaded
    // from data and again by name, and BadLoad is absent because its load failed.
    EXPECT_EQ(fake.LoadedAssemblyNames(), (std::vector<std::string>{"mscorlib", "Good"}));
}

TEST_F(ScriptFakeRuntimeTest, HandlesArraysAndReferenceStores)
{
    ScriptObjectPtr object = api.NewObject(api.CurrentDomain(), fake.CoreClass("Object"));
    const ScriptGCHandle handle = api.NewHandle(object, 1);
    // A live handle must differ both from the invalid value and from 0, so that code treating
    // either as "no handle" works.
    EXPECT_NE(handle, InvalidScriptGCHandle);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(api.HandleTarget(handle), object);
    api.FreeHandle(handle);
    // A freed handle answers null and not the old object, and so does the invalid handle. Asking
    // for a handle to null gives the invalid one.
    EXPECT_EQ(api.HandleTarget(handle), nullptr);
    EXPECT_EQ(api.NewHandle(nullptr, 1), InvalidScriptGCHandle);
    EXPECT_EQ(api.HandleTarget(InvalidScriptGCHandle), nullptr);

    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    ScriptArrayPtr array = api.NewArray(api.CurrentDomain(), fake.CoreClass("Object"), 2);
    ScriptClassPtr arrayClass = api.ObjectClass(array);
    EXPECT_EQ(api.ArrayElementClass(arrayClass), fake.CoreClass("Object"));
    // Asking for the array class of the same element and rank gives the same class pointer, so
    // classes can be compared by address.
    EXPECT_EQ(api.ArrayClass(fake.CoreClass("Object"), 1), arrayClass);
    EXPECT_EQ(api.ArrayClassElementSize(arrayClass), static_cast<int32_t>(layout.referenceElementSize));
    // The address of element 1, worked out from the layout's data offset and the size of a
    // reference.
    char* slot = ScriptLayoutArrayElement(layout, array, 1, layout.referenceElementSize);
    fake.ClearCalls();
    api.SetArrayRef(array, slot, object);
    ScriptObjectPtr stored = nullptr;
    // Reads the slot's bytes without treating the char pointer as a pointer to an object pointer.
    std::memcpy(&stored, slot, sizeof(stored));
    EXPECT_EQ(stored, object);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::SetArrayRef), 1u);

    uintptr_t lengths[] = {2, 3};
    ScriptArrayPtr grid = api.NewArrayWithLengths(api.CurrentDomain(), api.ArrayClass(fake.CoreClass("Int32"), 2),
                                                  lengths, nullptr);
    // The total over both dimensions, 2 * 3, not the length of the first.
    EXPECT_EQ(api.ArrayLength(grid), 6u);

    // An array made from its array class; values copied in land from the index given.
    ScriptClassPtr int32Array = api.ArrayClass(fake.CoreClass("Int32"), 1);
    ScriptArrayPtr numbers = api.NewArrayOfClass(api.CurrentDomain(), int32Array, 4);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(api.ObjectClass(numbers), int32Array);
    EXPECT_EQ(api.ArrayLength(numbers), 4u);
    const int32_t values[] = {7, 8};
    // Two values copied in from index 1 give 0, 7, 8, 0. The outer zeros show that a new array
    // starts cleared and that the copy stays within its range.
    api.CopyValuesToArray(numbers, 1, values, 2);
    int32_t copied[4] = {-1, -1, -1, -1};
    std::memcpy(copied, ScriptLayoutArrayElement(layout, numbers, 0, sizeof(int32_t)), sizeof(copied));
    EXPECT_EQ(copied[0], 0);
    EXPECT_EQ(copied[1], 7);
    EXPECT_EQ(copied[2], 8);
    EXPECT_EQ(copied[3], 0);
    EXPECT_EQ(api.NewArrayOfClass(api.CurrentDomain(), api.ArrayClass(fake.CoreClass("Int32"), 2), 4), nullptr)
        << "a two-dimensional class has no one-dimensional arrays";
    EXPECT_EQ(api.NewArrayOfClass(api.CurrentDomain(), fake.CoreClass("Int32"), 4), nullptr)
        << "an element class is no array class";
}

TEST_F(ScriptFakeRuntimeTest, AttributesAreFoundOnTheirMemberOnly)
{
    ScriptImagePtr image = fake.AddImage("User");
    ScriptClassPtr attribute = fake.AddClass(image, "", "SerializeField", nullptr);
    ScriptClassPtr other = fake.AddClass(image, "", "Other", nullptr);
    ScriptClassPtr klass = fake.AddClass(image, "", "Holder", nullptr);
    ScriptFieldPtr marked = fake.AddField(klass, "marked", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")));
    ScriptFieldPtr plain = fake.AddField(klass, "plain", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")));
    // The attribute is put on one of two fields of the same class, so an answer given for the
    // whole class would show up on the other field or on the class.
    fake.AddAttribute(marked, attribute);

    ScriptAttributesPtr attributes = api.FieldAttributes(klass, marked);
    ASSERT_NE(attributes, nullptr);
    // Holding attributes is not enough: the query has to match the attribute class, so the
    // unrelated class gives 0.
    EXPECT_NE(api.HasAttribute(attributes, attribute), 0);
    EXPECT_EQ(api.HasAttribute(attributes, other), 0);
    api.FreeAttributes(attributes);
    // A member without attributes answers null rather than an empty set, so callers must test for
    // null before they query, and there is nothing to free.
    EXPECT_EQ(api.FieldAttributes(klass, plain), nullptr);
    EXPECT_EQ(api.ClassAttributes(klass), nullptr);
}
