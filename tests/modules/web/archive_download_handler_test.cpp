// The archive download handler behind a script request, against the loopback server: a
// served block archive becomes its asset archive on the main thread, an empty response ends
// the request with 19, and bytes that are no archive fail the handler with one report.

#include "modules/web/archive_download_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/threads/thread_identity.h"
#include "modules/web/http_request.h"
#include "modules/web/http_request_operation.h"
#include "modules/web/web_module.h"
#include "tests/modules/web/http_test_server.h"
#include "tests/modules/web/web_module_test_scope.h"
#include "tests/runtime/archive_asset_test_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using HttpTest::Route;

class ArchiveDownloadHandlerTest : public ArchiveAssetTest {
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

    // Runs a GET of path into the handler; the request's result.
    int32_t Fetch(const std::string& path, ArchiveDownloadHandler* handler)
    {
        return WebModuleTestScope::Fetch(server.Url(path), handler);
    }

    HttpTest::Server server;
    WebModuleTestScope web;
};

}  // namespace

TEST_F(ArchiveDownloadHandlerTest, AServedArchiveBecomesItsAssetArchiveOnTheMainThread)
{
    const Bytes bytes = ArchiveBytes("CAB-handler");
    Route route;
    route.body = std::make_shared<const std::string>(bytes.begin(), bytes.end());
    route.pieceSize = 64;
    server.SetRoute("/level.bundle", route);
    ArchiveDownloadHandler* handler = ArchiveDownloadHandler::Create(server.Url("/level.bundle").c_str(), 0);
    EXPECT_EQ(Fetch("/level.bundle", handler), 0);
    EXPECT_TRUE(handler->IsDone());
    EXPECT_EQ(handler->Stage(), ArchiveDownloadHandler::StageStreamComplete);
    EXPECT_EQ(handler->ReceivedBytes(), bytes.size());
    AssetArchive* archive = handler->GetArchive();
    ASSERT_NE(archive, nullptr);
    loadedAssets.push_back(archive->GetInstanceId());
    EXPECT_EQ(handler->Stage(), ArchiveDownloadHandler::StageArchiveReady);
    EXPECT_EQ(handler->GetArchive(), archive) << "integrated once";
    EXPECT_TRUE(store->IsFileOpen("archive:/CAB-handler/CAB-handler"));
    handler->Release();
}

TEST_F(ArchiveDownloadHandlerTest, AnEmptyResponseEndsWith19AndBytesThatAreNoArchiveFailTheHandler)
{
    ReportCapture reports;
    server.SetRoute("/empty", Route::Text(200, "OK", ""));
    ArchiveDownloadHandler* empty = ArchiveDownloadHandler::Create(server.Url("/empty").c_str(), 0);
    EXPECT_EQ(Fetch("/empty", empty), WebError::NoDataReceived);
    EXPECT_EQ(empty->Stage(), ArchiveDownloadHandler::StageFailed);
    EXPECT_EQ(empty->GetArchive(), nullptr);
    EXPECT_EQ(reports.CountContaining({ArchiveDownloadHandler::NoDataMessage}), 1u);
    empty->Release();

    reports.Clear();
    server.SetRoute("/text", Route::Text(200, "OK", std::string(5000, 'x')));
    ArchiveDownloadHandler* text = ArchiveDownloadHandler::Create(server.Url("/text").c_str(), 0);
    // The converter waits for a header the bytes never complete: the finish step fails.
    EXPECT_EQ(Fetch("/text", text), WebError::Ok) << "bytes arrived: the transfer's own code stands";
    EXPECT_EQ(text->Stage(), ArchiveDownloadHandler::StageFailed);
    EXPECT_EQ(text->GetArchive(), nullptr);
    EXPECT_EQ(reports.CountContaining({"The downloaded archive could not be finished"}), 1u);
    text->Release();
}
