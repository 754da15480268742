// The download service behind the script-facing download class, against the loopback server:
// the response limit ends a transfer that announces or delivers more; a served PNG becomes an
// uploaded texture and one claiming 100000 x 100000 pixels the placeholder; a served archive
// opens, becomes the request's result object and its object loads, while a truncated archive
// and one under a wrong checksum open nothing and say why.

#include "modules/web/web_download.h"

#include <gtest/gtest.h>

#include <string>

#include "core/hash/crc32.h"
#include "core/threads/thread_identity.h"
#include "graphics/texture/texture2d.h"
#include "modules/web/web_request.h"
#include "objects/object_ref.h"
#include "tests/modules/web/served_picture_fixture.h"
#include "tests/runtime/archive_asset_test_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using HttpTest::Route;

// Waits for the request, then releases it; its error text.
std::string ErrorAfterWait(WebRequest* request)
{
    request->Wait();
    // The error text is copied into a local before Release, since this may be the last reference
    // and the request can be gone afterwards.
    const CoreString error = request->GetError();
    request->Release();
    return std::string(error.c_str());
}

}  // namespace

// Two bodies of 5000 bytes break a limit of 1000, one announced with its length and one chunked,
// and a body of exactly 1000 bytes passes, so the limit itself still counts as allowed.
TEST(WebDownloadLimit, AResponseAboveTheLimitEndsWithTheLimitsError)
{
    WebModuleTestScope web;
    web.Start();
    HttpTest::Server server;
    Route announced = ServedPictures::Served(std::string(5000, 'x'));
    Route chunked = announced;
    // Chunked framing gives no total length up front, so the excess shows only as bytes arrive:
    // with pieces of 700 bytes the second one brings the total to 1400.
    chunked.framing = HttpTest::Framing::Chunked;
    server.SetRoute("/announced", announced);
    server.SetRoute("/chunked", chunked);
    server.SetRoute("/fits", ServedPictures::Served(std::string(1000, 'y')));
    for (const char* path : {"/announced", "/chunked"}) {
        SCOPED_TRACE(path);
        // The last two arguments are the expected checksum, 0 here, and the response limit in
        // bytes.
        WebRequest* request = WebRequest::Create(server.Url(path).c_str(), nullptr, -1, {}, false, {}, 0, 1000);
        request->Wait();
        EXPECT_LE(request->Size(), 1000u) << "nothing beyond the limit is kept";
        // ErrorAfterWait also drops the only reference, so the request must not be used after this
        // line and its size is checked first.
        EXPECT_NE(ErrorAfterWait(request).find("larger than its limit of 1000 bytes"), std::string::npos);
    }
    WebRequest* fits = WebRequest::Create(server.Url("/fits").c_str(), nullptr, -1, {}, false, {}, 0, 1000);
    fits->Wait();
    EXPECT_EQ(fits->Size(), 1000u);
    EXPECT_EQ(ErrorAfterWait(fits), "");
    EXPECT_EQ(WebDownload::ResponseLimit(), WebDownload::DefaultResponseLimit) << "no cache folder here";
    web.Stop();
}

using WebDownloadTextureTest = ServedPictureTest;

// The second picture really holds 2 x 2 pixels and only its header claims more. 100000 x 100000 is
// 10000000000, which does not fit in 32 bits, so a pixel count multiplied in 32 bits could slip
// under a budget; the expected result is the 8 x 8 placeholder and one warning.
TEST_F(WebDownloadTextureTest, APngBecomesAnUploadedTextureAndAnOversizedClaimThePlaceholder)
{
    server.SetRoute("/picture.png", ServedPictures::Served(ServedPictures::Picture(true, 19, 7)));
    server.SetRoute("/huge.png", ServedPictures::Served(ServedPictures::WithClaimedSize(
                                     ServedPictures::Picture(true, 2, 2), 100000, 100000)));
    struct Case {
        const char* path;
        int32_t side[2];
        size_t warnings;
    };
    for (const Case& item : {Case{"/picture.png", {19, 7}, 0}, Case{"/huge.png", {8, 8}, 1}}) {
        SCOPED_TRACE(item.path);
        WebRequest* request = WebDownload::Create(server.Url(item.path).c_str(), nullptr, -1, {});
        request->Wait();
        ReportCapture reports;
        // Passing true gives a texture that is not readable, the opposite sense of the flag of
        // TextureDownloadHandler::Create. The capture is made just before, so the transfer is
        // already over when reports start to count.
        Texture2D* texture = WebDownload::MakeTexture(*request, true);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), item.side[0]);
        EXPECT_EQ(texture->GetDataHeight(), item.side[1]);
        EXPECT_TRUE(texture->IsUploaded());
        EXPECT_FALSE(texture->IsReadable());
        EXPECT_EQ(reports.Count(), item.warnings);
        NativeObject::Destroy(texture);
        request->Release();
    }
}

// Joins the archive fixture, which brings the store and the list of loaded assets, with a web
// module and a loopback server. The module starts after the base is set up and stops before the
// base is torn down.
class WebDownloadArchiveTest : public ArchiveAssetTest {
protected:
    void SetUp() override
    {
        ArchiveAssetTest::SetUp();
        SetMainThreadIdentity(GetCurrentThreadIdentity());
        web.Start();
    }
    void TearDown() override
    {
        web.Stop();
        ArchiveAssetTest::TearDown();
    }
    void Serve(const std::string& path, const Bytes& bytes)
    {
        Route route;
        // Built from a pair of iterators, so zero bytes inside the archive are kept; a C string
        // would end at the first one.
        route.body = std::make_shared<const std::string>(bytes.begin(), bytes.end());
        route.pieceSize = 64;
        server.SetRoute(path, route);
    }

    HttpTest::Server server;
    WebModuleTestScope web;
};

TEST_F(WebDownloadArchiveTest, AServedArchiveOpensAsTheRequestsResultAndItsObjectLoads)
{
    const std::vector<uint8_t> file = StoreFileBytes({{1, 11}});
    Serve("/level.bundle", ArchiveBytes("CAB-download", 4, file));
    // The checksum covers the store file placed in the archive, not the served archive bytes
    // around it.
    const uint32_t crc = Crc32::Finish(Crc32::Update(Crc32::Start, file.data(), file.size()));
    WebRequest* request =
        WebRequest::Create(server.Url("/level.bundle").c_str(), nullptr, -1, {}, false, {}, crc, 1 << 20);
    EXPECT_EQ(WebDownload::GetResultObject(*request), nullptr);
    // No Wait comes before this call, so OpenArchive has to see the transfer through itself.
    // GetResultObject, asked just before, does not open anything and answers null until this has
    // succeeded.
    AssetArchive* archive = WebDownload::OpenArchive(*request);
    ASSERT_NE(archive, nullptr);
    // Noted before the later assertions, because a failing ASSERT leaves the test at once.
    loadedAssets.push_back(archive->GetInstanceId());
    EXPECT_EQ(WebDownload::GetResultObject(*request), archive);
    EXPECT_EQ(WebDownload::OpenArchive(*request), archive) << "opened once";
    // Object 1 was written with the value 11 by StoreFileBytes above, so reading 11 back shows
    // that the contents arrived intact.
    auto* object = static_cast<StoreRecord*>(
        store->LoadObjectNow(store->InstanceIdOf("archive:/CAB-download/CAB-download", 1)));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->value, 11);
    request->Release();
}

TEST_F(WebDownloadArchiveTest, ATruncatedArchiveAndAWrongChecksumOpenNothingAndSayWhy)
{
    const std::vector<uint8_t> file = StoreFileBytes({{1, 11}});
    const Bytes whole = ArchiveBytes("CAB-refused", 4, file);
    Serve("/truncated", Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    Serve("/checksum", whole);
    // Flipping the lowest bit gives a value that differs from the right checksum whatever that is.
    const uint32_t wrong = Crc32::Finish(Crc32::Update(Crc32::Start, file.data(), file.size())) ^ 1u;
    struct Case {
        const char* path;
        uint32_t crc;
        const char* named;
    };
    // The truncated round expects no checksum (0), so its report must be about the archive; the
    // other serves the whole archive and can fail only by its checksum.
    for (const Case& item : {Case{"/truncated", 0, "no asset archive"}, Case{"/checksum", wrong, "CRC"}}) {
        SCOPED_TRACE(item.path);
        WebRequest* request = WebRequest::Create(server.Url(item.path).c_str(), nullptr, -1, {}, false, {}, item.crc,
                                                 1 << 20);
        ReportCapture reports;
        EXPECT_EQ(WebDownload::OpenArchive(*request), nullptr);
        EXPECT_EQ(WebDownload::GetResultObject(*request), nullptr);
        EXPECT_FALSE(store->IsFileOpen("archive:/CAB-refused/CAB-refused")) << "nothing of it was opened";
        // One matching report is enough, so further reports beside it do not fail the test.
        bool named = false;
        for (const ReportCapture::Entry& entry : reports.Reports())
            named = named || entry.text.find(item.named) != std::string::npos;
        EXPECT_TRUE(named) << "the report says why";
        request->Release();
    }
}
