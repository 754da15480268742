// The download class's script calls on the fake runtime, against the loopback server: the bytes
// before completion, merged headers and the posted body as the server sees them, the error of a
// clean download, every entry after Dispose, LoadTextNow of an unfinished download, the URL
// escape round trip of every byte value, the hash length, and the class layout check.

#include "modules/web/bindings/web_download_bindings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/text/utf8_converter.h"
#include "modules/web/web_request_base.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/modules/web/http_test_server.h"
#include "tests/modules/web/web_module_test_scope.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Prefix that Name() puts before an entry's name to form the full name under which it is called.
constexpr const char* Download = "Engine.Networking.WebDownload::";

// One script object, self, carries the download in its native word. Create starts a download on it
// from the loopback server, the tests ask for its state through the script entries, and TearDown
// releases it. Create does not report failure itself, so a test reads Raised() or waits for
// completion afterwards.
class WebDownloadBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        core->CommonClasses().ClassWordRef(5) = fake.CoreClass("Byte");
        // The fake reports the size a class declares; the real runtime measures it.
        ScriptFakeClassDeclaration declaration;
        // The declared size is the object header plus fieldBytes. With the default of one pointer
        // this matches a class that holds nothing but the native word; on a 64-bit build that is
        // the header plus 8 bytes.
        declaration.reportedInstanceSize = int32_t(GetScriptObjectLayout().objectHeaderSize) + fieldBytes;
        downloadClass = fake.AddClass(engine, WebDownloadBindings::ClassNamespace, WebDownloadBindings::ClassName,
                                      root, declaration);
        fake.AddField(downloadClass, WebDownloadBindings::NativeWordField,
                      ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        WebDownloadBindings::Register();
        web.Start();
        ASSERT_TRUE(server.Started());
        // Made last, after its class is declared and the server is known to run, since the tests
        // build their URLs from that server.
        self = fake.NewObject(downloadClass);
    }
    void TearDown() override
    {
        // Released while the module still runs. A test that has released self already is no
        // problem, because a second release does nothing.
        Call<void>(Name("Release").c_str(), self);
        web.Stop();
        BindingTest::TearDown();
    }

    static std::string Name(const char* call) { return std::string(Download) + call; }
    ScriptArrayPtr Bytes(const std::string& bytes)
    {
        ScriptArrayPtr array = ScriptArray::New(fake.CoreClass("Byte"), 1, bytes.size());
        // An empty array has no element 0 to take the address of, so the copy is skipped for it.
        if (!bytes.empty())
            std::memcpy(ScriptArray::ElementAddress(array, 0, 1), bytes.data(), bytes.size());
        return array;
    }
    // Builds a string array from a flat list. As the headers argument of Create it is read in
    // pairs, name then value: {"a", "1", "b", "3"} is two headers.
    ScriptArrayPtr Texts(const std::vector<const char*>& texts)
    {
        ScriptArrayPtr array = ScriptArray::New(fake.CoreClass("String"), int32_t(sizeof(void*)), texts.size());
        for (size_t index = 0; index < texts.size(); ++index)
            ScriptArray::SetRef(array, index,
                                reinterpret_cast<ScriptObjectPtr>(ScriptString::NewFromUtf8(texts[index])));
        return array;
    }
    // A null array gives the text <null> and an empty one gives an empty string, so an expectation
    // can tell the two apart.
    static std::string BytesOf(ScriptArrayPtr array)
    {
        if (array == nullptr)
            return "<null>";
        return std::string(ScriptArray::ElementAddress(array, 0, 1), ScriptArray::Length(array));
    }
    void Create(const std::string& path, ScriptArrayPtr post = nullptr, ScriptArrayPtr headers = nullptr)
    {
        Call<void>(Name("Create").c_str(), self, Text(server.Url(path).c_str()), post, headers);
    }
    // Polls the script's own IsDone entry, so self must hold a record. 20000 rounds of at least 1
    // ms bound the wait at no less than 20 seconds, after which false lets the test fail instead
    // of hanging.
    bool WaitDone()
    {
        for (int wait = 0; wait < 20000; ++wait) {
            if (Call<bool>(Name("IsDone").c_str(), self))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Bytes of fields after the object header. SetUp reads it, so a derived fixture has to change
    // it in its constructor.
    int32_t fieldBytes = int32_t(sizeof(void*));
    // Declared before web and therefore destroyed after it, so the server outlives the module
    // scope.
    HttpTest::Server server;
    WebModuleTestScope web;
    ScriptClassPtr downloadClass = nullptr;
    ScriptObjectPtr self = nullptr;
};

// The class as a core assembly would declare it with a second field after the native word.
class WebDownloadBadLayoutTest : public WebDownloadBindingsTest {
protected:
    // Two pointers instead of one, 16 bytes on a 64-bit build. The constructor is the place for it
    // because the class is declared in SetUp, which runs later.
    WebDownloadBadLayoutTest() { fieldBytes = 2 * int32_t(sizeof(void*)); }
};

}  // namespace

TEST_F(WebDownloadBindingsTest, BytesBeforeCompletionAreEmptyAndACleanDownloadHasNoError)
{
    HttpTest::Route slow = HttpTest::Route::Text(200, "OK", "abcdef");
    // Six pieces of one byte with 60 ms pauses stretch the answer to roughly a third of a second,
    // which leaves time for the checks that need an unfinished download.
    slow.pieceSize = 1;
    slow.pausePerPieceMs = 60;
    server.SetRoute("/slow", slow);
    Create("/slow");
    ASSERT_EQ(Raised(), "");
    EXPECT_TRUE(WebDownloadBindings::CheckClassLayout());
    ASSERT_FALSE(Call<bool>(Name("IsDone").c_str(), self));
    EXPECT_EQ(BytesOf(Call<ScriptArrayPtr>(Name("GetBytes").c_str(), self)), "") << "an empty array, not null";
    // No error reads as null, both here while the transfer runs and after it has finished cleanly.
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name("GetError").c_str(), self)), "<null>");

    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(BytesOf(Call<ScriptArrayPtr>(Name("GetBytes").c_str(), self)), "abcdef");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name("GetText").c_str(), self)), "abcdef");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name("GetError").c_str(), self)), "<null>");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name("GetUrl").c_str(), self)), server.Url("/slow"));
    // Six is the length of the received body, abcdef.
    EXPECT_EQ(Call<uint64_t>(Name("GetStatusC").c_str(), self), 6u);
    EXPECT_EQ(Call<float>(Name("GetStatusA").c_str(), self), 1.0f);
    Call<void>(Name("SetValueD").c_str(), self, 4);
    EXPECT_EQ(Call<int32_t>(Name("GetValueD").c_str(), self), 4);
    // The entry answers null for this download and raises nothing, as the empty Raised() below
    // confirms.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name("GetOwnerObject").c_str(), self), nullptr);
    EXPECT_EQ(Raised(), "");

    server.SetRoute("/missing-body", HttpTest::Route::Text(404, "Not Found", "gone"));
    // The first download is released before Create is called again, so the same script object can
    // carry a second one.
    Call<void>(Name("Release").c_str(), self);
    Create("/missing-body");
    ASSERT_TRUE(WaitDone());
    // A response that arrives completely, body included, is still an error when its status is 404.
    // The text is the code followed by the reason phrase.
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name("GetError").c_str(), self)), "404 Not Found");
}

TEST_F(WebDownloadBindingsTest, HeadersOfOneNameSendTheLastValueOnceWithThePostedBody)
{
    server.SetRoute("/post", HttpTest::Route::Text(200, "OK", "ok"));
    // The flat list holds three pairs: a=1, a=2 and b=3. The second a replaces the first, so the
    // server should see a with the value 2 once.
    Create("/post", Bytes("xyz"), Texts({"a", "1", "a", "2", "b", "3"}));
    ASSERT_EQ(Raised(), "");
    ASSERT_TRUE(WaitDone());
    const std::vector<HttpTest::ReceivedRequest> received = server.Requests();
    ASSERT_EQ(received.size(), 1u);
    // The raw lines are counted, since a lookup by name answers one value and would not show a
    // duplicate. rfind with position 0 matches at the start of the line alone, so this is a prefix
    // test.
    int headersNamedA = 0;
    for (const std::string& line : received[0].headerLines)
        headersNamedA += line.rfind("a:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(headersNamedA, 1);
    EXPECT_EQ(received[0].Header("a").value_or("<none>"), "2");
    EXPECT_EQ(received[0].Header("b").value_or("<none>"), "3");
    // Create is given no method; the posted bytes make the request a POST.
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, "xyz");
}

TEST_F(WebDownloadBindingsTest, EveryEntryAfterDisposeRaisesNullReference)
{
    server.SetRoute("/a", HttpTest::Route::Text(200, "OK", "a"));
    Create("/a");
    ASSERT_EQ(Raised(), "");
    // The first release clears the native word and the second finds it empty, which must not
    // raise.
    Call<void>(Name("Release").c_str(), self);
    Call<void>(Name("Release").c_str(), self);
    EXPECT_EQ(Raised(), "") << "a second dispose does nothing";
    EXPECT_EQ(HandleStyle::RecordWord(self), nullptr);

    // The entries differ in return type and arguments, so each is wrapped in a function that makes
    // the correctly typed call and drops the result. The references captured stay valid because
    // the functions run inside this test.
    const std::vector<std::pair<const char*, std::function<void()>>> entries = {
        {"GetText", [&] { Call<ScriptStringPtr>(Name("GetText").c_str(), self); }},
        {"GetBytes", [&] { Call<ScriptArrayPtr>(Name("GetBytes").c_str(), self); }},
        {"IsDone", [&] { Call<bool>(Name("IsDone").c_str(), self); }},
        {"GetError", [&] { Call<ScriptStringPtr>(Name("GetError").c_str(), self); }},
        {"GetUrl", [&] { Call<ScriptStringPtr>(Name("GetUrl").c_str(), self); }},
        {"GetStatusA", [&] { Call<float>(Name("GetStatusA").c_str(), self); }},
        {"GetStatusB", [&] { Call<float>(Name("GetStatusB").c_str(), self); }},
        {"GetStatusC", [&] { Call<uint64_t>(Name("GetStatusC").c_str(), self); }},
        {"GetValueD", [&] { Call<int32_t>(Name("GetValueD").c_str(), self); }},
        {"SetValueD", [&] { Call<void>(Name("SetValueD").c_str(), self, 1); }},
        {"GetOwnerObject", [&] { Call<ScriptObjectPtr>(Name("GetOwnerObject").c_str(), self); }},
        {"GetTexture", [&] { Call<ScriptObjectPtr>(Name("GetTexture").c_str(), self, 0); }},
        {"GetArchive", [&] { Call<ScriptObjectPtr>(Name("GetArchive").c_str(), self); }},
        {"GetArchiveOfRequest", [&] { Call<ScriptObjectPtr>(Name("GetArchiveOfRequest").c_str(), self); }},
    };
    // The exception is read after each call, so one entry's raise is not taken for the next one's,
    // and the entry's name is printed with a mismatch.
    for (const auto& [name, call] : entries) {
        call();
        EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage) << name;
    }
}

TEST_F(WebDownloadBindingsTest, LoadTextNowOfAnUnfinishedDownloadRaisesInvalidOperation)
{
    HttpTest::Route slow = HttpTest::Route::Text(200, "OK", "later");
    // Five bytes at 50 ms apiece take about a fifth of a second, so the body is still on its way
    // when the call below looks for it.
    slow.pieceSize = 1;
    slow.pausePerPieceMs = 50;
    server.SetRoute("/slow", slow);
    // Takes a URL and no object. The call does not wait for the transfer: it answers null and
    // raises.
    const ScriptStringPtr text = Call<ScriptStringPtr>(Name("LoadTextNow").c_str(), Text(server.Url("/slow").c_str()));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(Raised(), std::string("InvalidOperationException: ") + WebDownloadBindings::NotFinishedMessage)
        << "not an empty successful text";
}

TEST_F(WebDownloadBindingsTest, UrlEscapeAndUnescapeRoundTripEveryByteValue)
{
    // Every code point up to 255 as the script's text holds it: the escaped form is ASCII, and
    // unescaping gives the same UTF-8 bytes back.
    std::string all;
    for (int value = 0; value < 256; ++value) {
        if (value < 0x80) {
            all.push_back(char(value));
        } else {
            // Code points from 0x80 up take two UTF-8 bytes. For 233 (0xE9), 233 >> 6 is 3 and
            // gives 0xC3, and 233 & 0x3F is 0x29 and gives 0xA9. The whole text is 128 + 2 * 128 =
            // 384 bytes.
            all.push_back(char(0xC0 | (value >> 6)));
            all.push_back(char(0x80 | (value & 0x3F)));
        }
    }
    ScriptStringArg original;
    // The length is passed explicitly because the first character is NUL, which would end a C
    // string at once.
    original.Set(ScriptString::NewFromUtf8Len(all.data(), int32_t(all.size())));
    ScriptStringArg escaped;
    escaped.Set(Call<ScriptStringPtr>(Name("EscapeUrl").c_str(), original));
    const std::string escapedText = TextOf(escaped.string);
    // Finding no character outside this set means that the escaped text consists of percent signs,
    // digits, ASCII letters and the four marks - _ . ~ alone.
    EXPECT_EQ(escapedText.find_first_not_of("%0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_.~"),
              std::string::npos);
    const ScriptStringPtr back = Call<ScriptStringPtr>(Name("UnescapeUrl").c_str(), escaped);
    ASSERT_NE(back, nullptr);
    CoreString backBytes;
    // Converted with its length and compared as counted bytes, so that the NUL at the front takes
    // part in the comparison.
    ASSERT_TRUE(Utf16ToUtf8String(ScriptString::Chars(back), uint32_t(ScriptString::Length(back)), backBytes));
    EXPECT_EQ(std::string(backBytes.data(), backBytes.size()), all) << "the leading NUL included";
    // A plus sign becomes a space, and an escape that is cut off, here %2 with one digit, stays in
    // the text as it is.
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name("UnescapeUrl").c_str(), Text("a+b%2"))), "a b%2");
    EXPECT_EQ(Raised(), "");
}

TEST_F(WebDownloadBindingsTest, ACachedDownloadNeedsASixteenByteHash)
{
    // Five bytes instead of sixteen. The call raises and leaves no record in self, so the same
    // object can be used for the valid call below.
    Call<void>(Name("CreateCached").c_str(), self, Text(server.Url("/c").c_str()), Bytes("short"), uint32_t(7));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(HandleStyle::RecordWord(self), nullptr);
    server.SetRoute("/c", HttpTest::Route::Text(200, "OK", "plain bytes"));
    Call<void>(Name("CreateCached").c_str(), self, Text(server.Url("/c").c_str()), Bytes(std::string(16, 'h')),
               uint32_t(7));
    ASSERT_EQ(Raised(), "");
    ASSERT_TRUE(WaitDone());
    // The cache flag and the checksum are read from the native record, which self's word points
    // to, to show that CreateCached passed them on.
    auto* request = static_cast<WebRequestBase*>(HandleStyle::RecordWord(self));
    EXPECT_TRUE(request->CacheFlag());
    EXPECT_EQ(request->Crc(), 7u);
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name("GetText").c_str(), self)), "plain bytes")
        << "bytes that are no archive read as a plain download";
}

TEST_F(WebDownloadBadLayoutTest, AClassWhoseLayoutDiffersMakesNoRequest)
{
    // Anything reported during SetUp is cleared first, so the count of one belongs to the check on
    // the next line.
    reports.Clear();
    EXPECT_FALSE(WebDownloadBindings::CheckClassLayout());
    EXPECT_EQ(reports.Count(), 1u);
    // No route is needed for this path: the mismatch is refused before a request leaves, which the
    // server's empty request list confirms.
    Create("/never");
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    EXPECT_EQ(HandleStyle::RecordWord(self), nullptr);
    EXPECT_TRUE(server.Requests().empty());
}
