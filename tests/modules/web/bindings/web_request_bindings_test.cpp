// The web request module's script calls on the fake runtime, through their registered
// addresses: every request setter after Send raises and keeps its value, the redirect-limit and
// time-out arguments, the response code before and after a transfer, the text of a handler
// without data, an empty raw upload, the handler getters through the handlers' pinned handles,
// and the texture, media-clip and archive kinds' creation and getters.

#include "modules/web/bindings/web_request_bindings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "modules/web/http_request.h"
#include "modules/web/web_module.h"
#include "modules/web/web_request_error.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/modules/web/http_test_server.h"
#include "tests/modules/web/web_module_test_scope.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// The groups hold the entries of one class each. The Download group's GetText, IsDone and Release
// also serve the texture, media and archive objects further down.
constexpr const char* Request = "Engine.Networking.HttpRequest::";
constexpr const char* Upload = "Engine.Networking.UploadHandler::";
constexpr const char* Download = "Engine.Networking.DownloadHandler::";
constexpr const char* TextureKind = "Engine.Networking.DownloadHandlerTexture::";
constexpr const char* MediaKind = "Engine.Networking.DownloadHandlerMediaClip::";
constexpr const char* ArchiveKind = "Engine.Networking.DownloadHandlerArchive::";

// SetUp starts the module and gives one script object a native request, which the tests configure,
// send and query through the script entries. The operations that sending returns are collected,
// because TearDown has to release them before the request and before the module stops.
class WebRequestBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        core->CommonClasses().ClassWordRef(5) = fake.CoreClass("Byte");
        WebRequestBindings::Register();
        web.Start();
        // A plain engine object is enough here: the entries are called by name and work on the
        // object's native word.
        requestObject = fake.NewObject(engineObject);
        Call<void>(Name(Request, "Create").c_str(), requestObject);
        ASSERT_EQ(Raised(), "");
        ASSERT_NE(HandleStyle::RecordWord(requestObject), nullptr);
    }
    void TearDown() override
    {
        // The fake runtime runs no finaliser: the operation objects give their references back
        // here, as the runtime's finaliser thread would.
        for (ScriptObjectPtr operation : operations)
            Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", operation);
        // Follows the release of the operations and comes before web.Stop(), so the native request
        // is given up while the module still runs.
        Call<void>(Name(Request, "Release").c_str(), requestObject);
        web.Stop();
        BindingTest::TearDown();
    }

    static std::string Name(const char* group, const char* call) { return std::string(group) + call; }
    // Dereferences the word without a check. SetUp asserts that it is filled, and it stays so
    // until TearDown releases the request.
    HttpRequest& Native() { return *static_cast<HttpRequest*>(HandleStyle::RecordWord(requestObject)); }
    // Asks the native request directly, up to 20000 times with at least 1 ms between. It returns
    // silently when the limit is reached, so a transfer that hangs shows up in the expectations
    // that follow the wait.
    void WaitDone()
    {
        for (int wait = 0; wait < 20000 && !Native().IsDone(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Sends have to go through here so that the operation object is kept for TearDown. A null
    // result is not stored, since there is nothing to give back.
    ScriptObjectPtr SendRequest()
    {
        ScriptObjectPtr operation = Call<ScriptObjectPtr>(Name(Request, "Send").c_str(), requestObject);
        if (operation != nullptr)
            operations.push_back(operation);
        return operation;
    }
    // An empty input gives an array of length zero with nothing copied, as the refused upload test
    // needs.
    ScriptArrayPtr Bytes(const std::string& bytes)
    {
        ScriptArrayPtr array = ScriptArray::New(fake.CoreClass("Byte"), 1, bytes.size());
        if (!bytes.empty())
            std::memcpy(ScriptArray::ElementAddress(array, 0, 1), bytes.data(), bytes.size());
        return array;
    }

    // Declared before web and so destroyed after it: the module scope goes first, the server it
    // talks to later.
    HttpTest::Server server;
    ScriptObjectPtr requestObject = nullptr;
    std::vector<ScriptObjectPtr> operations;
    WebModuleTestScope web;
};

}  // namespace

TEST_F(WebRequestBindingsTest, EverySetterAfterSendRaisesAndKeepsItsValue)
{
    server.SetRoute("/a", HttpTest::Route::Text(200, "OK", "a"));
    Call<void>(Name(Request, "SetUrl").c_str(), requestObject, Text(server.Url("/a").c_str()));
    // Nine is set before sending so that the refused value 3 below can be told from the one kept.
    Call<void>(Name(Request, "SetTimeout").c_str(), requestObject, 9);
    ASSERT_EQ(Raised(), "");
    ScriptObjectPtr operation = SendRequest();
    EXPECT_EQ(Raised(), "");
    EXPECT_NE(operation, nullptr);
    // The second send of the same request raises instead of starting another transfer.
    SendRequest();
    EXPECT_EQ(RaisedKind(), "InvalidOperationException") << "a request is sent once";

    // The setters below are given values that differ from the stored ones, such as method 1
    // against 0 and redirect limit 4 against 32. A setter that raised but stored its value anyway
    // would be caught by the getters at the end.
    Call<void>(Name(Request, "SetUrl").c_str(), requestObject, Text("http://127.0.0.1:1/other"));
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    Call<void>(Name(Request, "SetMethod").c_str(), requestObject, 1);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    Call<void>(Name(Request, "SetCustomMethod").c_str(), requestObject, Text("PATCH"));
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    Call<void>(Name(Request, "SetTimeout").c_str(), requestObject, 3);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    Call<void>(Name(Request, "SetRedirectLimit").c_str(), requestObject, 4);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    Call<void>(Name(Request, "SetPostHeaderFlag").c_str(), requestObject, 0);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    Call<void>(Name(Request, "SetExpectHeaderFlag").c_str(), requestObject, 0);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    Call<void>(Name(Request, "SetRequestHeader").c_str(), requestObject, Text("X-A"), Text("b"));
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    // Null is a valid argument before sending, where it detaches the handler; after sending it is
    // refused like any other.
    Call<void>(Name(Request, "SetUploadHandler").c_str(), requestObject, ScriptObjectPtr(nullptr));
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    Call<void>(Name(Request, "SetDownloadHandler").c_str(), requestObject, ScriptObjectPtr(nullptr));
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");

    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Request, "GetUrl").c_str(), requestObject)), server.Url("/a"));
    // Nothing was stored for the method or the redirect limit, so 0 and 32 are the values a new
    // request starts with.
    EXPECT_EQ(Call<int32_t>(Name(Request, "GetMethod").c_str(), requestObject), 0);
    EXPECT_EQ(Call<int32_t>(Name(Request, "GetTimeout").c_str(), requestObject), 9);
    EXPECT_EQ(Call<int32_t>(Name(Request, "GetRedirectLimit").c_str(), requestObject), 32);
    EXPECT_TRUE(Call<bool>(Name(Request, "GetPostHeaderFlag").c_str(), requestObject));
    // The refused header was not added either, and an unknown header reads as null.
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Request, "GetRequestHeader").c_str(), requestObject, Text("X-A"))),
              "<null>");
    // Lets the transfer finish before TearDown releases the request and stops the module.
    WaitDone();
}

TEST_F(WebRequestBindingsTest, RedirectLimitsTimeOutsAndResponseCodesFollowTheirRules)
{
    // 129 is one above the highest accepted limit, 128. The call raises and the limit stays at its
    // starting value of 32.
    Call<void>(Name(Request, "SetRedirectLimit").c_str(), requestObject, 129);
    EXPECT_NE(Raised().find("128"), std::string::npos) << "the argument exception names the limit";
    EXPECT_EQ(Call<int32_t>(Name(Request, "GetRedirectLimit").c_str(), requestObject), 32);
    // Negative limits are not refused but reduced to one value: -5 is stored as -1.
    Call<void>(Name(Request, "SetRedirectLimit").c_str(), requestObject, -5);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Call<int32_t>(Name(Request, "GetRedirectLimit").c_str(), requestObject), -1) << "no limit";
    // A negative time-out is raised to 0 without an exception being expected.
    Call<void>(Name(Request, "SetTimeout").c_str(), requestObject, -3);
    EXPECT_EQ(Call<int32_t>(Name(Request, "GetTimeout").c_str(), requestObject), 0);
    // The name is written in lower case, so the refusal of the Host header does not depend on its
    // usual spelling.
    Call<void>(Name(Request, "SetRequestHeader").c_str(), requestObject, Text("host"), Text("x"));
    EXPECT_EQ(Raised(), std::string("InvalidOperationException: ") + WebRequestErrorMessage(WebError::HeaderNotAllowed));

    // The code has three states in these tests: -1 before sending, 0 after a transfer that got no
    // response, and the server's status, such as 200, once there was one.
    EXPECT_EQ(Call<int64_t>(Name(Request, "GetResponseCode").c_str(), requestObject), -1);
    EXPECT_FLOAT_EQ(Call<float>(Name(Request, "GetDownloadProgress").c_str(), requestObject),
                    WebRequestBindings::NotStartedProgress);
    // A refused connection produces no response record: code 0.
    const std::string closed = "http://127.0.0.1:" + std::to_string(HttpTest::ClosedPort()) + "/";
    Call<void>(Name(Request, "SetUrl").c_str(), requestObject, Text(closed.c_str()));
    SendRequest();
    WaitDone();
    EXPECT_TRUE(Call<bool>(Name(Request, "IsError").c_str(), requestObject));
    // The number 8 is also the key to the message, so the text expected next is looked up with the
    // same value.
    EXPECT_EQ(Call<int32_t>(Name(Request, "GetErrorCode").c_str(), requestObject), 8);
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Request, "GetErrorText").c_str(), requestObject)),
              WebRequestErrorMessage(8));
    EXPECT_EQ(Call<int64_t>(Name(Request, "GetResponseCode").c_str(), requestObject), 0);
    // Without a response the names are null and not an empty array.
    EXPECT_EQ(Call<ScriptArrayPtr>(Name(Request, "GetResponseHeaderNames").c_str(), requestObject), nullptr);
}

TEST_F(WebRequestBindingsTest, HandlersGiveEmptyTextWithoutDataAndRefuseAnEmptyUpload)
{
    // This handler is not attached to a request yet, so it has received nothing. Its text must be
    // an empty string object and its data an empty array, neither of them null.
    ScriptObjectPtr download = fake.NewObject(engineObject);
    Call<void>(Name(Download, "CreateBuffer").c_str(), download);
    ScriptStringPtr text = Call<ScriptStringPtr>(Name(Download, "GetText").c_str(), download);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(TextOf(text), "");
    EXPECT_EQ(ScriptArray::Length(Call<ScriptArrayPtr>(Name(Download, "GetData").c_str(), download)), 0u);

    ScriptObjectPtr upload = fake.NewObject(engineObject);
    // A raw upload of no bytes raises and leaves the native word empty, so the same object can
    // take the valid upload below.
    Call<void>(Name(Upload, "CreateRaw").c_str(), upload, Bytes(""));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(HandleStyle::RecordWord(upload), nullptr);
    Call<void>(Name(Upload, "CreateRaw").c_str(), upload, Bytes("echo me"));
    ASSERT_EQ(Raised(), "");
    // Called on a null object, the getter raises the upload group's own message.
    Call<void>(Name(Upload, "GetProgress").c_str(), ScriptObjectPtr(nullptr));
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + WebRequestBindings::UploadNullMessage);

    // A POST of the bytes, echoed back, read as text and as its response code.
    HttpTest::Route echo = HttpTest::Route::Text(200, "OK", "echo me");
    // The route answers with a fixed text and does not copy the upload. What was sent is therefore
    // checked separately below, in the body of the last request the server recorded.
    server.SetRoute("/echo", echo);
    Call<void>(Name(Request, "SetUrl").c_str(), requestObject, Text(server.Url("/echo").c_str()));
    Call<void>(Name(Request, "SetMethod").c_str(), requestObject, 1);
    // Both handlers are attached before the send, because the request refuses these setters
    // afterwards.
    Call<void>(Name(Request, "SetUploadHandler").c_str(), requestObject, upload);
    Call<void>(Name(Request, "SetDownloadHandler").c_str(), requestObject, download);
    SendRequest();
    ASSERT_EQ(Raised(), "");
    WaitDone();
    EXPECT_EQ(Call<int64_t>(Name(Request, "GetResponseCode").c_str(), requestObject), 200);
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Download, "GetText").c_str(), download)), "echo me");
    EXPECT_EQ(server.Requests().back().body, "echo me");
    EXPECT_TRUE(Call<bool>(Name(Download, "IsDone").c_str(), download));
    // The handlers are released while the request still refers to them; the request itself goes
    // later, in TearDown.
    Call<void>(Name(Upload, "Release").c_str(), upload);
    Call<void>(Name(Download, "Release").c_str(), download);
    Call<void>(Name(Download, "Release").c_str(), download);  // a second release does nothing
    EXPECT_EQ(Raised(), "");
}

TEST_F(WebRequestBindingsTest, TheHandlerGettersAnswerTheAttachedHandlersScriptObjects)
{
    // A request without handlers answers null and raises nothing. This differs from the case
    // further down, where a handler is attached but its script object is gone.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Request, "GetUploadHandler").c_str(), requestObject), nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Request, "GetDownloadHandler").c_str(), requestObject), nullptr);
    ASSERT_EQ(Raised(), "");
    ScriptObjectPtr upload = fake.NewObject(engineObject);
    Call<void>(Name(Upload, "CreateRaw").c_str(), upload, Bytes("abc"));
    ScriptObjectPtr download = fake.NewObject(engineObject);
    Call<void>(Name(Download, "CreateBuffer").c_str(), download);
    Call<void>(Name(Request, "SetUploadHandler").c_str(), requestObject, upload);
    Call<void>(Name(Request, "SetDownloadHandler").c_str(), requestObject, download);
    // The getters must give back the very objects that were attached, not new ones wrapping the
    // same handlers, so the pointers are compared.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Request, "GetUploadHandler").c_str(), requestObject), upload);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Request, "GetDownloadHandler").c_str(), requestObject), download);
    ASSERT_EQ(Raised(), "");

    // Released by its script object while attached: the request keeps the handler, whose
    // object is gone.
    Call<void>(Name(Download, "Release").c_str(), download);
    // The result is not used; the call is made for its exception. Null would wrongly say that no
    // handler is attached.
    Call<ScriptObjectPtr>(Name(Request, "GetDownloadHandler").c_str(), requestObject);
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + WebRequestBindings::HandlerGoneMessage);
    // Setting null detaches the handler that lost its object, after which the getter answers null
    // again and raises nothing.
    Call<void>(Name(Request, "SetDownloadHandler").c_str(), requestObject, ScriptObjectPtr(nullptr));
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Request, "GetDownloadHandler").c_str(), requestObject), nullptr);
    Call<void>(Name(Upload, "Release").c_str(), upload);
    EXPECT_EQ(Raised(), "");
}

TEST_F(WebRequestBindingsTest, TheTextureMediaAndArchiveKindsCheckTheirReceiversAndReadiness)
{
    ScriptObjectPtr texture = fake.NewObject(engineObject);
    Call<void>(Name(TextureKind, "CreateTexture").c_str(), texture, 1);
    ASSERT_EQ(Raised(), "");
    // Asking for the texture before any data has arrived raises, whereas the data and text getters
    // of the same handler give empty results.
    Call<ScriptObjectPtr>(Name(TextureKind, "GetTexture").c_str(), texture);
    EXPECT_EQ(Raised(), std::string("InvalidOperationException: ") + WebRequestBindings::TextureNotReadyMessage);
    EXPECT_EQ(ScriptArray::Length(Call<ScriptArrayPtr>(Name(TextureKind, "GetData").c_str(), texture)), 0u);
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Download, "GetText").c_str(), texture)), "");

    ScriptObjectPtr media = fake.NewObject(engineObject);
    // The URL is not contacted, since the handler is not attached to a request and nothing is
    // sent.
    Call<void>(Name(MediaKind, "CreateMediaClip").c_str(), media, Text("http://127.0.0.1:1/a.ogg"), 14);
    ASSERT_EQ(Raised(), "");
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(MediaKind, "GetMediaClip").c_str(), media), nullptr)
        << "no audio interface";
    EXPECT_EQ(Raised(), "");

    // A word of another kind is refused with the getter's own message.
    Call<ScriptObjectPtr>(Name(TextureKind, "GetTexture").c_str(), media);
    // The media object's word is filled, but with another kind of handler, and the getter treats
    // that like a null receiver. The next two calls make the same check with a texture object for
    // the media and archive getters.
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + WebRequestBindings::TextureNullMessage);
    Call<ScriptArrayPtr>(Name(MediaKind, "GetData").c_str(), texture);
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + WebRequestBindings::MediaClipNullMessage);
    Call<ScriptObjectPtr>(Name(ArchiveKind, "GetArchive").c_str(), texture);
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + WebRequestBindings::ArchiveNullMessage);

    ScriptObjectPtr archive = fake.NewObject(engineObject);
    Call<void>(Name(ArchiveKind, "CreateArchive").c_str(), archive, Text("http://127.0.0.1:1/a.bundle"), 0u);
    ASSERT_EQ(Raised(), "");
    // Unlike the texture getter, this one answers null before the download and raises nothing.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(ArchiveKind, "GetArchive").c_str(), archive), nullptr)
        << "nothing downloaded yet";
    EXPECT_FALSE(Call<bool>(Name(Download, "IsDone").c_str(), archive));
    // One release entry serves the three kinds, and the cleared word shows that it took effect for
    // each.
    for (ScriptObjectPtr object : {texture, media, archive}) {
        Call<void>(Name(Download, "Release").c_str(), object);
        EXPECT_EQ(HandleStyle::RecordWord(object), nullptr);
    }
    EXPECT_EQ(Raised(), "");
}
