// The texture download handler against the loopback server: a served PNG and a served JPEG
// become registered, uploaded textures of their pictures' sizes; a picture beyond the pixel
// budget is refused before it is decoded (the placeholder stands in, with one warning); an empty
// body leaves the handler not done and without a texture.

#include "modules/web/texture_download_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/texture/texture2d.h"
#include "objects/object_ref.h"
#include "tests/modules/web/served_picture_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using HttpTest::Route;
using ServedPictures::Picture;
using ServedPictures::Served;
using ServedPictures::WithClaimedSize;

using TextureDownloadHandlerTest = ServedPictureTest;

}  // namespace

TEST_F(TextureDownloadHandlerTest, APngAndAJpegBecomeUploadedTexturesOfTheirSize)
{
    struct Case {
        const char* name;
        bool png;
        bool readable;
    };
    for (const Case& item : {Case{"png, readable", true, true}, Case{"jpeg, not readable", false, false}}) {
        SCOPED_TRACE(item.name);
        server.SetRoute("/picture", Served(Picture(item.png, 37, 21)));
        TextureDownloadHandler* handler = TextureDownloadHandler::Create(item.readable);
        ReportCapture reports;
        EXPECT_EQ(WebModuleTestScope::Fetch(server.Url("/picture"), handler), 0);
        EXPECT_TRUE(handler->IsDone());
        auto* texture = static_cast<Texture2D*>(ObjectRef::Dereference(handler->TextureId()));
        ASSERT_NE(texture, nullptr) << "registered under its id";
        EXPECT_LT(texture->GetInstanceId(), 0) << "a run-time id";
        EXPECT_EQ(texture->GetDataWidth(), 37);
        EXPECT_EQ(texture->GetDataHeight(), 21);
        EXPECT_TRUE(texture->IsUploaded());
        EXPECT_EQ(texture->IsReadable(), item.readable);
        EXPECT_EQ(reports.Count(), 0u);
        handler->Release();
        // The texture is the object system's, not the handler's.
        EXPECT_EQ(ObjectRef::Dereference(texture->GetInstanceId()), texture);
        NativeObject::DestroyWithoutStore(texture);
    }
}

TEST_F(TextureDownloadHandlerTest, APictureBeyondThePixelBudgetIsRefusedBeforeItIsDecoded)
{
    // A small PNG whose header claims 8193 x 8193 pixels, more than 64 megapixels.
    server.SetRoute("/huge", Served(WithClaimedSize(Picture(true, 2, 2), 8193, 8193)));
    TextureDownloadHandler* handler = TextureDownloadHandler::Create(true);
    ReportCapture reports;
    EXPECT_EQ(WebModuleTestScope::Fetch(server.Url("/huge"), handler), 0);
    auto* texture = static_cast<Texture2D*>(ObjectRef::Dereference(handler->TextureId()));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), Texture2D::PlaceholderSide);
    EXPECT_EQ(reports.Count(), 1u) << "one warning names the refusal";
    handler->Release();
    NativeObject::DestroyWithoutStore(texture);
}

TEST_F(TextureDownloadHandlerTest, AnEmptyBodyLeavesTheHandlerNotDoneAndWithoutATexture)
{
    server.SetRoute("/empty", Route::Text(200, "OK", ""));
    TextureDownloadHandler* handler = TextureDownloadHandler::Create(true);
    EXPECT_EQ(WebModuleTestScope::Fetch(server.Url("/empty"), handler), 0);
    EXPECT_FALSE(handler->IsDone());
    EXPECT_EQ(handler->TextureId(), 0);
    handler->Release();
}

TEST_F(TextureDownloadHandlerTest, ShutDownFinishesATextureThatWaitsForTheMainThread)
{
    const std::string picture = Picture(true, 9, 9);
    server.SetRoute("/picture", Served(picture));
    TextureDownloadHandler* handler = TextureDownloadHandler::Create(true);
    HttpRequest* request = HttpRequest::Create();
    request->SetUrl(server.Url("/picture").c_str());
    request->SetDownloadHandler(handler);
    HttpRequestOperation* operation = request->Send();
    ASSERT_NE(operation, nullptr);
    // No main-thread job runs here: the body arrives and the decoded texture waits for its
    // registration on this thread.
    for (int wait = 0; wait < 20000 && handler->ReceivedBytes() < picture.size(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(request->IsDone());
    // The module's shut-down stops the queue: it runs what the waiting job needs first.
    WebModule::Shutdown();
    EXPECT_TRUE(request->IsDone());
    EXPECT_NE(ObjectRef::Dereference(handler->TextureId()), nullptr);
    while (JobQueue::Get()->RunOneMainThreadJob()) {
    }
    operation->Release();
    request->Release();
    NativeObject::DestroyWithoutStore(ObjectRef::Dereference(handler->TextureId()));
    handler->Release();
}
