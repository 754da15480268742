/*
 * Exercises the script API's strings, arrays, handles, method lookup, construction and class
 * queries against a fake script runtime. The fake counts the calls made into each runtime entry,
 * so many cases clear the counts after their set-up and then check the cost of an answer as well
 * as the answer. Test classes and methods are declared on the fake first, and the pointers it
 * returns serve as the expected results. Reports are captured alongside, so that a test can
 * require an error to be logged once or not at all.
 */
#include "scripting/script_api.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/script_fake/script_fake_runtime.h"
#include "tests/support/report_capture.h"

namespace {

// GoogleTest builds a new fixture for each test, so declared classes and call counts do not carry
// over. reports is declared before fake and so is constructed first and destroyed last, covering
// the fake's whole life.
class ScriptApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so tests can rely on an
        // installed runtime.
        ASSERT_TRUE(fake.Install());
        user = fake.AddImage("User");
        intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
    }

    // Declares a method whose parameters are all Int32 and whose body does nothing, for tests that
    // care about lookup and not about the call. With loads false the signature cannot be loaded,
    // and pendingError then chooses whether the runtime has a load error of its own waiting. The
    // returned pointer identifies the method in later comparisons.
    ScriptMethodPtr Add(ScriptClassPtr klass, const char* name, bool isStatic, int parameters, bool loads = true,
                        bool pendingError = true)
    {
        ScriptFakeMethodDeclaration declaration;
        declaration.isStatic = isStatic;
        declaration.parameters.assign(static_cast<size_t>(parameters), intType);
        declaration.signatureLoads = loads;
        declaration.pendingLoadErrorWhenUnloadable = pendingError;
        declaration.body = [](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr { return nullptr; };
        return fake.AddMethod(klass, name, declaration);
    }

    ReportCapture reports;
    ScriptFakeRuntime fake;
    ScriptImagePtr user = nullptr;
    ScriptTypePtr intType = nullptr;
};

}  // namespace

// ---- strings ----

TEST_F(ScriptApiTest, ShortAsciiStringsConvertWithoutRuntimeCalls)
{
    // 256 units is the longest text here that converts without the runtime; 257 of the same letter
    // appears among the slow cases below.
    const std::u16string ascii256(256, u'a');
    ScriptStringPtr shortString = fake.NewString(ascii256);
    fake.ClearCalls();
    EXPECT_EQ(ScriptString::ToStdString(shortString), std::string(256, 'a'));
    EXPECT_EQ(fake.TotalCalls(), 0u);
    // Seventeen units are two blocks of eight and a tail of one, three units are a tail alone, and
    // the empty text has neither.
    const std::u16string directCases[] = {u"abcdefghijklmnopq", u"abc", u""};
    for (const std::u16string& text : directCases) {
        ScriptStringPtr string = fake.NewString(text);
        fake.ClearCalls();
        // Building the expected text narrows each unit to one char, which is right only because
        // these cases are ASCII.
        EXPECT_EQ(ScriptString::ToStdString(string), std::string(text.begin(), text.end()));
        EXPECT_EQ(fake.TotalCalls(), 0u);
        // Into a string that held a longer text: nothing of the old text is left.
        std::string into(300, 'z');
        ScriptString::ToStdStringInto(string, into);
        EXPECT_EQ(into, std::string(text.begin(), text.end()));
    }

    struct Case {
        std::u16string units;
        std::string utf8;
    };
    // U+0080 is the first unit that is not ASCII and needs two UTF-8 bytes, c2 80. The expected
    // literal before "defgh" is split because a hex escape takes in every hex digit that follows
    // it, so d, e and f would become part of \xa9.
    const Case slowCases[] = {
        {std::u16string(257, u'a'), std::string(257, 'a')},
        {u"ab\u00e9", "ab\xc3\xa9"},
        {u"\u0080", "\xc2\x80"},
        // Non-ASCII units inside an eight-unit block and in the tail after one: a unit whose
        // low byte alone would pass (U+0100) is caught as well.
        {u"abc\u00e9defgh", "abc\xc3\xa9" "defgh"},
        {u"abcdefghij\u0100k", "abcdefghij\xc4\x80k"},
        {u"abcdefghijkl\u00e9", "abcdefghijkl\xc3\xa9"},
    };
    for (const Case& c : slowCases) {
        ScriptStringPtr string = fake.NewString(c.units);
        fake.ClearCalls();
        EXPECT_EQ(ScriptString::ToStdString(string), c.utf8);
        // The slow path costs one conversion and one release of the copy it returned, and the
        // total of two rules out other calls.
        EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::StringToUtf8), 1u);
        EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::Free), 1u);
        EXPECT_EQ(fake.TotalCalls(), 2u);
        std::string into(300, 'z');
        ScriptString::ToStdStringInto(string, into);
        EXPECT_EQ(into, c.utf8);
    }
    // Both forms, the returned string and the one filled in place, must have released the
    // runtime's copies by now.
    EXPECT_EQ(fake.OutstandingCopies(), 0);
    EXPECT_EQ(ScriptString::ToStdString(nullptr), "");
    std::string into = "old";
    ScriptString::ToStdStringInto(nullptr, into);
    EXPECT_EQ(into, "");
}

TEST_F(ScriptApiTest, RefusedTextsGiveEmptyStringsNeverNull)
{
    // The byte ff never occurs in UTF-8. The literal is split so that the b does not become part
    // of the hex escape.
    const char invalid[] = "a\xff" "b";
    // A high surrogate followed by the terminator has no second half, so the text is not valid
    // UTF-16.
    const char16_t loneSurrogate[] = {u'a', 0xD800, 0};
    ScriptStringPtr strings[] = {ScriptString::NewFromUtf8(invalid), ScriptString::NewFromUtf8Len(invalid, 3),
                                 ScriptString::NewFromUtf16(loneSurrogate), ScriptString::NewFromUtf8(nullptr)};
    for (ScriptStringPtr string : strings) {
        // A refused text is dropped whole: the valid "a" before the bad unit is not kept.
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(ScriptString::Length(string), 0);
        EXPECT_EQ(ScriptString::ToStdString(string), "");
    }
    // The given length cuts the text, so "hello" with 3 becomes "hel".
    ScriptStringPtr valid = ScriptString::NewFromUtf8Len("hello", 3);
    EXPECT_EQ(ScriptString::ToStdString(valid), "hel");
    ScriptStringArg argument;
    EXPECT_TRUE(argument.IsNull());
    argument.Set(valid);
    EXPECT_EQ(argument.Length(), 3);
    EXPECT_EQ(argument.Chars()[2], u'l');
    std::string into = "old";
    argument.ToStdStringInto(into);
    EXPECT_EQ(into, "hel");
}

// ---- arrays and handles ----

TEST_F(ScriptApiTest, ArraysReadTheirWordsThroughTheLayout)
{
    EXPECT_EQ(ScriptArray::Length(nullptr), 0u);
    ScriptClassPtr objectClass = fake.CoreClass("Object");
    ScriptArrayPtr array = ScriptArray::New(objectClass, 8, 3);
    ASSERT_NE(array, nullptr);
    fake.ClearCalls();
    // The length comes straight from the object's memory, with no runtime call. The runtime's own
    // answer must agree with it, which would fail if the layout in use did not match.
    EXPECT_EQ(ScriptArray::Length(array), 3u);
    EXPECT_EQ(fake.TotalCalls(), 0u);
    EXPECT_EQ(ScriptArray::RuntimeLength(array), 3u);

    ScriptObjectPtr element = fake.NewObject(objectClass);
    // Storing a reference goes through the runtime's entry, while the other slots of a new array
    // read as null.
    ScriptArray::SetRef(array, 2, element);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::SetArrayRef), 1u);
    EXPECT_EQ(ScriptArray::GetRef(array, 2), element);
    EXPECT_EQ(ScriptArray::GetRef(array, 0), nullptr);
    // The engine's address of an element is the runtime's.
    EXPECT_EQ(ScriptArray::ElementRefAddress(array, 2),
              GetScriptRuntimeApi().ArrayElementAddressChecked(array, sizeof(void*), 2));
}

TEST_F(ScriptApiTest, NullHandlesMakeNoRuntimeCalls)
{
    fake.ClearCalls();
    // Null in gives the invalid handle, and that handle can be resolved or freed without reaching
    // the runtime, so callers need no check of their own.
    EXPECT_EQ(ScriptGCHandles::NewPinned(nullptr), InvalidScriptGCHandle);
    EXPECT_EQ(ScriptGCHandles::Target(InvalidScriptGCHandle), nullptr);
    ScriptGCHandles::Free(InvalidScriptGCHandle);
    EXPECT_EQ(fake.TotalCalls(), 0u);

    ScriptObjectPtr object = fake.NewObject(fake.CoreClass("Object"));
    const ScriptGCHandle handle = ScriptGCHandles::NewPinned(object);
    ASSERT_NE(handle, InvalidScriptGCHandle);
    EXPECT_EQ(ScriptGCHandles::Target(handle), object);
    ScriptGCHandles::Free(handle);
    // The count runs from the clearing at the top of the test, so it also confirms that freeing
    // the invalid handle added nothing.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeHandle), 1u);
}

// ---- method lookup ----

TEST_F(ScriptApiTest, FindMethodSearchesTheClassThenEachBaseOutward)
{
    // C derives from B and B from A. The declarations overlap by name on purpose, and their order
    // within a class matters: C's two-parameter instance Run comes before its static one and must
    // win.
    ScriptClassPtr a = fake.AddClass(user, "", "A", fake.CoreClass("Object"));
    ScriptClassPtr b = fake.AddClass(user, "", "B", a);
    ScriptClassPtr c = fake.AddClass(user, "", "C", b);
    ScriptMethodPtr aRun0 = Add(a, "Run", false, 0);
    ScriptMethodPtr aOnly = Add(a, "OnlyA", false, 1);
    ScriptMethodPtr bRun1 = Add(b, "Run", false, 1);
    ScriptMethodPtr cRun2First = Add(c, "Run", false, 2);
    ScriptMethodPtr cRun2Second = Add(c, "Run", true, 2);
    ScriptMethodPtr bStatic = Add(b, "Make", true, 0);
    ScriptMethodPtr aInstance = Add(a, "Make", false, 0);
    ScriptMethodPtr cMakeWithArgs = Add(c, "Make", false, 1);
    (void)cRun2Second;

    // A count of -1 accepts any number of parameters, and flags combine. For "Make" with
    // instance-only and parameterless, C's takes one parameter and B's is static, so the search
    // ends at A's. With parameterless alone it already stops at B's, and limited to C it finds
    // nothing.
    struct Case {
        const char* name;
        int32_t count;
        uint32_t flags;
        ScriptMethodPtr expected;
    };
    const Case cases[] = {
        {"Run", 2, 0, cRun2First},           // the first of the class's own methods wins
        {"Run", 1, 0, bRun1},                // then the base
        {"Run", 0, 0, aRun0},                // then the base's base
        {"Run", -1, 0, cRun2First},          // any count: the first of the name
        {"OnlyA", 1, 8, nullptr},            // this class only
        {"Run", 2, 8, cRun2First},
        {"OnlyA", -1, 0, aOnly},
        {"Missing", -1, 0, nullptr},
        {"Make", -1, ScriptMethodFilter::StaticOnly, bStatic},
        {"Make", -1, ScriptMethodFilter::InstanceOnly, cMakeWithArgs},
        {"Make", -1, ScriptMethodFilter::InstanceOnly | ScriptMethodFilter::ParameterlessOnly, aInstance},
        {"Make", -1, ScriptMethodFilter::ParameterlessOnly, bStatic},
        {"Make", -1, ScriptMethodFilter::ParameterlessOnly | ScriptMethodFilter::ThisClassOnly, nullptr},
    };
    for (const Case& test : cases) {
        const ScriptMethodHandle found = ScriptClass::FindMethod(c, test.name, test.count, test.flags);
        EXPECT_EQ(found.method, test.expected) << test.name << " count " << test.count << " flags " << test.flags;
        // Among the expected methods only B's Make is static, so comparing with it tells what
        // IsInstance must answer.
        if (found.method != nullptr) {
            EXPECT_EQ(found.IsInstance(), found.method != bStatic) << test.name;
        }
    }
    // A null name gives an empty handle, and a failed search is not reported as an error.
    EXPECT_TRUE(ScriptClass::FindMethod(c, nullptr, -1, 0).IsEmpty());
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptApiTest, FindMethodPassesOverHiddenAndUnloadableMethods)
{
    ScriptClassPtr a = fake.AddClass(user, "", "A", fake.CoreClass("Object"));
    ScriptClassPtr b = fake.AddClass(user, "", "B", a);
    // A method with this pair of settings is passed over without a report, unlike the unloadable
    // one added next. Both sit in B, so the search has to go on to A.
    ScriptFakeMethodDeclaration hidden;
    hidden.keptByLookup = false;
    hidden.hiddenFromLookup = true;
    hidden.body = [](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr { return nullptr; };
    fake.AddMethod(b, "Go", hidden);
    Add(b, "Go", false, 0, /*loads=*/false);
    ScriptMethodPtr baseGo = Add(a, "Go", false, 0);

    EXPECT_EQ(ScriptClass::FindMethod(b, "Go", -1, 0).method, baseGo);
    // The unloadable one is logged once in the lookup (its pending load error) and skipped.
    EXPECT_EQ(reports.Count(), 1u);

    // P false with Q false is an ordinary method.
    ScriptFakeMethodDeclaration plain = hidden;
    // Only the hidden setting changes, which shows that keptByLookup being false does not hide a
    // method by itself.
    plain.hiddenFromLookup = false;
    ScriptMethodPtr shown = fake.AddMethod(b, "Show", plain);
    EXPECT_EQ(ScriptClass::FindMethod(b, "Show", -1, 0).method, shown);
}

TEST_F(ScriptApiTest, UnloadableSignatureWithoutLoadErrorNamesClassAndMethod)
{
    ScriptClassPtr klass = fake.AddClass(user, "", "Broken", fake.CoreClass("Object"));
    // The runtime has no load error to log here, so the report must come from the API itself and
    // has to name the class and the method to be of use.
    ScriptMethodPtr method = Add(klass, "Bad", false, 0, /*loads=*/false, /*pendingError=*/false);
    EXPECT_TRUE(ScriptMethodHandles::FromMethod(method).IsEmpty());
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"Broken", "Bad"}), 1u);
    std::vector<ScriptMethodHandle> methods;
    Add(klass, "Good", true, 0);
    // Listing leaves out the method that cannot be loaded, so only the static "Good" remains.
    ScriptClass::Methods(klass, methods);
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_FALSE(methods[0].IsInstance());
}

// ---- construction ----

TEST_F(ScriptApiTest, DefaultConstructorRunsOnlyOnAnAttachedThread)
{
    ScriptClassPtr klass = fake.AddClass(user, "", "Made", fake.CoreClass("Object"));
    int runs = 0;
    ScriptFakeMethodDeclaration constructor;
    constructor.body = [&runs](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        ++runs;
        return nullptr;
    };
    // Declared ahead of the real one, so picking the first constructor by name without looking at
    // its parameters would leave runs at 0.
    Add(klass, ScriptObject::ConstructorName, false, 1);  // not parameterless
    fake.AddMethod(klass, ScriptObject::ConstructorName, constructor);
    ScriptObjectPtr object = ScriptObject::New(klass);

    ScriptObjectPtr marker = fake.NewObject(fake.CoreClass("Object"));
    // Starts as a marker object to tell two outcomes apart: a refused call leaves it untouched,
    // while a call that ran without an exception sets it to null.
    ScriptObjectPtr exception = marker;
    fake.SetCallingThreadAttached(false);
    ScriptObject::InvokeDefaultConstructor(object, &exception);
    fake.SetCallingThreadAttached(true);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(exception, marker);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error | ReportMode::NoStackTrace);
    // Pins the numeric value too, so a change to either constant shows up here.
    EXPECT_EQ(reports.Reports()[0].mode, 0x40001u);

    ScriptObject::InvokeDefaultConstructor(object, &exception);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(ScriptApiTest, ConstructWithoutParameterlessConstructorDoesNothing)
{
    ScriptClassPtr a = fake.AddClass(user, "", "A", fake.CoreClass("Object"));
    ScriptClassPtr b = fake.AddClass(user, "", "B", a);
    Add(a, ScriptObject::ConstructorName, false, 0);  // a base's constructor is not looked at
    Add(b, ScriptObject::ConstructorName, false, 2);
    // B's only constructor takes two parameters, and A's parameterless one does not count for B,
    // so nothing may be invoked. A null object is accepted and ignored too.
    ScriptObjectPtr object = ScriptObject::New(b);
    fake.ClearCalls();
    ScriptObject::Construct(object);
    ScriptObject::Construct(nullptr);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::Invoke), 0u);
    EXPECT_EQ(reports.Count(), 0u);

    // Starts non-null to show that the exception is cleared even when there is no constructor to
    // run; the object is still returned.
    ScriptObjectPtr exception = object;
    EXPECT_NE(ScriptObject::NewConstructed(b, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(ScriptApiTest, ConstructLogsWhatTheConstructorThrows)
{
    ScriptClassPtr klass = fake.AddClass(user, "", "Thrower", fake.CoreClass("Object"));
    ScriptFakeRuntime* runtime = &fake;
    ScriptFakeMethodDeclaration constructor;
    // A fake method throws by filling the exception slot and returning null.
    constructor.body = [runtime](void*, void**, ScriptObjectPtr* exception) -> ScriptObjectPtr {
        *exception = runtime->NewException("System", "InvalidOperationException", "bad start");
        return nullptr;
    };
    fake.AddMethod(klass, ScriptObject::ConstructorName, constructor);
    // Construct hands no exception back to its caller, so the one thrown must appear as a single
    // report in script exception mode.
    ScriptObject::Construct(ScriptObject::New(klass));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::ScriptException);
}

// ---- classes ----

TEST_F(ScriptApiTest, ClassQueriesAnswerThroughTheTable)
{
    ScriptClassPtr a = fake.AddClass(user, "Game", "A", fake.CoreClass("Object"));
    ScriptClassPtr b = fake.AddClass(user, "Game", "B", a);
    ScriptClassPtr face = fake.AddClass(user, "Game", "IFace", nullptr, ScriptFakeClassDeclaration{.isInterface = true});
    fake.AddInterface(b, face);
    EXPECT_STREQ(ScriptClass::Name(b), "B");
    EXPECT_STREQ(ScriptClass::Namespace(b), "Game");
    EXPECT_STREQ(ScriptClass::AssemblyName(b), "User");
    EXPECT_EQ(ScriptClass::Parent(b), a);
    // IsSubclassOf counts implemented interfaces, while DerivesFrom follows base classes only and
    // gives false for the same pair.
    EXPECT_TRUE(ScriptClass::IsSubclassOf(b, face));
    EXPECT_FALSE(ScriptClass::DerivesFrom(b, face));
    EXPECT_TRUE(ScriptClass::DerivesFrom(b, a));
    EXPECT_FALSE(ScriptClass::DerivesFrom(a, b));
    EXPECT_EQ(ScriptClass::FromTypeObject(ScriptClass::TypeObject(b)), b);
    EXPECT_EQ(ScriptClass::TypeObject(nullptr), nullptr);
    EXPECT_EQ(ScriptClass::FromTypeObject(nullptr), nullptr);
    // For a class that is not the core list, the items field is null.
    EXPECT_FALSE(ScriptClass::IsCoreListClass(b));
    EXPECT_EQ(ScriptClass::ListItemsField(b), nullptr);

    ScriptFieldPtr count = fake.AddField(b, "count", intType);
    EXPECT_EQ(ScriptField::TypeClass(count), fake.CoreClass("Int32"));
    EXPECT_TRUE(ScriptField::IsPublic(ScriptField::Flags(count)));
    const std::string description = ScriptField::DescriptionText(count);
    EXPECT_NE(description.find("count"), std::string::npos);
    EXPECT_NE(description.find("B"), std::string::npos);
    // The description is built from text the runtime hands out as a copy, which must have been
    // released.
    EXPECT_EQ(fake.OutstandingCopies(), 0);

    ScriptClassPtr mark = fake.AddClass(user, "Game", "Mark", fake.CoreClass("Object"));
    fake.AddAttribute(b, mark);
    fake.ClearCalls();
    // B's attribute list has to be freed after the look. A has no attributes and so no list to
    // free, which makes the total exactly one.
    EXPECT_TRUE(ScriptClass::HasAttribute(b, mark));
    EXPECT_FALSE(ScriptClass::HasAttribute(a, mark));
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeAttributes), 1u);

    ScriptMethodPtr takes = Add(b, "Takes", false, 2);
    // Two parameters make 0 and 1 the valid indexes; 2 and -1 give null instead of reading outside
    // the signature.
    EXPECT_EQ(ScriptMethod::ParameterType(takes, 1), intType);
    EXPECT_EQ(ScriptMethod::ParameterType(takes, 2), nullptr);
    EXPECT_EQ(ScriptMethod::ParameterType(takes, -1), nullptr);
    EXPECT_EQ(ScriptMethod::ParameterCount(takes), 2u);
}
