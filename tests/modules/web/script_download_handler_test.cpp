// The script download handler through its delivery record: chunking by the chunk array's
// length, a body larger than the ring over several frames with the producer waiting, a
// receive override that stops the download, and the pump list without a complete override.

#include "modules/web/script_download_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "modules/web/http_request.h"
#include "modules/web/http_request_operation.h"
#include "modules/web/web_module.h"
#include "tests/modules/web/http_test_server.h"
#include "tests/modules/web/web_module_test_scope.h"

namespace {

using HttpTest::Route;

// The i / 251 term shifts the letters by one every 251 bytes, so the text repeats only after 6526
// bytes rather than 26. At i = 251 the letter is 'q' (1757 + 1 = 1758, 1758 % 26 = 16), where i *
// 7 alone would give 'p'. Comparing whole bodies therefore shows a chunk of 1000 or 65536 bytes
// that was lost, repeated or swapped.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// What the script object's overrides saw.
struct Recorder {
    // One entry for each receiveData call, so its size is also the call number that refuseAt is
    // compared with.
    std::vector<uint32_t> chunks;
    std::string bytes;
    std::vector<uint64_t> lengths;
    int completes = 0;
    // receiveData answers false from this call on (counted from 1); 0: never.
    int refuseAt = 0;

    // The record carries this Recorder as a bare pointer and the captureless lambdas reach it
    // through target, so the Recorder must stay alive and in place for as long as the handler may
    // call it.
    ScriptDownloadHandler::Delivery Delivery(bool withComplete = true)
    {
        ScriptDownloadHandler::Delivery delivery;
        delivery.target = this;
        delivery.receiveData = [](void* target, const uint8_t* data, uint32_t count) {
            auto* self = static_cast<Recorder*>(target);
            self->chunks.push_back(count);
            self->bytes.append(reinterpret_cast<const char*>(data), count);
            // The call is recorded before it is answered, so a refused chunk counts too: with
            // refuseAt = 2 the first call compares 1 < 2 and goes on, the second compares 2 < 2
            // and answers false, leaving two chunks.
            return self->refuseAt == 0 || int(self->chunks.size()) < self->refuseAt;
        };
        delivery.contentLength = [](void* target, uint64_t length) {
            static_cast<Recorder*>(target)->lengths.push_back(length);
            return true;
        };
        if (withComplete)
            delivery.completeContent = [](void* target) { ++static_cast<Recorder*>(target)->completes; };
        // Out of range on purpose: a progress of 1.0 can then only come from clamping this answer.
        delivery.progress = [](void*) { return 7.0f; };
        return delivery;
    }
};

class ScriptDownloadHandlerTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs and stops the module.
    void SetUp() override
    {
        web.Start();
        ASSERT_TRUE(server.Started());
    }
    void TearDown() override
    {
        web.Stop();
    }

    // Sends a GET of path into the handler and pumps once per "frame" until the request is
    // done; the frames that delivered bytes are counted.
    int32_t RunPumped(const std::string& path, ScriptDownloadHandler* handler, int& framesWithBytes,
                      Recorder& recorder)
    {
        HttpRequest* request = HttpRequest::Create();
        request->SetUrl(server.Url(path).c_str());
        request->SetDownloadHandler(handler);
        // From here this thread has to keep pumping: a body larger than the ring cannot finish
        // while nothing empties it.
        HttpRequestOperation* operation = request->Send();
        framesWithBytes = 0;
        // The limit turns a stalled download into a failed test instead of a hang: 20000 frames of
        // at least 1 ms each, so 20 seconds or more.
        for (int frame = 0; frame < 20000 && !operation->IsDone(); ++frame) {
            const size_t before = recorder.bytes.size();
            WebModule::PumpScriptHandlers();
            framesWithBytes += recorder.bytes.size() != before ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // -100 marks a request still running at the frame limit, whose result is not final.
        const int32_t result = operation->IsDone() ? request->Result() : -100;
        // Only the references made here are given back; the handler stays the caller's to release.
        operation->Release();
        request->Release();
        return result;
    }

    // Members are destroyed in reverse order, so the server outlives the web scope.
    HttpTest::Server server;
    WebModuleTestScope web;
};

}  // namespace

// Drives the handler by hand on one thread, with no request: 2500 bytes fit the 65536-byte ring,
// so ReceiveData can take them all before anything is pumped.
TEST_F(ScriptDownloadHandlerTest, AvailableBytesArriveInChunksOfTheArrayLengthInOnePump)
{
    ScriptDownloadHandler* handler = ScriptDownloadHandler::Create();
    EXPECT_EQ(handler->Capacity(), 65536u);
    Recorder recorder;
    handler->AttachDelivery(recorder.Delivery());
    handler->SetChunkLength(1000);
    const std::string body = Pattern(2500);
    handler->ReceiveContentLength(2500);
    EXPECT_EQ(handler->ReceiveData(reinterpret_cast<const uint8_t*>(body.data()), body.size()), 2500u);
    EXPECT_TRUE(handler->HasUndeliveredData());
    EXPECT_FALSE(handler->Pump());
    EXPECT_EQ(recorder.chunks, (std::vector<uint32_t>{1000, 1000, 500}));
    EXPECT_EQ(recorder.bytes, body);
    EXPECT_EQ(recorder.lengths, (std::vector<uint64_t>{2500}));
    EXPECT_EQ(handler->ReceivedBytes(), 2500u);
    EXPECT_FALSE(handler->HasUndeliveredData());
    EXPECT_FLOAT_EQ(handler->Progress(), 1.0f) << "the override's answer, clamped";
    handler->Detach();
    EXPECT_TRUE(handler->Finished());
    // Once detached, the handler accepts nothing, even though its ring is empty.
    EXPECT_EQ(handler->ReceiveData(reinterpret_cast<const uint8_t*>(body.data()), 1), 0u);
    handler->Release();
    EXPECT_EQ(WebModule::ScriptHandlerCount(), 0);
}

TEST_F(ScriptDownloadHandlerTest, ABodyLargerThanTheRingArrivesOverSeveralFramesInOrder)
{
    const std::string body = Pattern(300000);
    server.SetRoute("/large", Route::Text(200, "OK", body));
    ScriptDownloadHandler* handler = ScriptDownloadHandler::Create();
    Recorder recorder;
    handler->AttachDelivery(recorder.Delivery());
    int frames = 0;
    EXPECT_EQ(RunPumped("/large", handler, frames, recorder), 0);
    // 300000 / 65536 is about 4.58, hence five frames at the least.
    EXPECT_GE(frames, 5) << "a 65536-byte ring holds at most a fifth of the body per frame";
    EXPECT_EQ(recorder.bytes, body);
    for (uint32_t chunk : recorder.chunks)
        EXPECT_LE(chunk, 65536u);
    // RunPumped stops pumping once the operation is done, so the complete call must have come
    // before that.
    EXPECT_EQ(recorder.completes, 1);
    EXPECT_EQ(recorder.lengths, (std::vector<uint64_t>{body.size()}));
    WebModule::PumpScriptHandlers();
    EXPECT_EQ(WebModule::ScriptHandlerCount(), 0) << "the pump after the complete call drops the handler";
    handler->Release();
}

TEST_F(ScriptDownloadHandlerTest, AReceiveOverrideAnsweringFalseStopsTheDownloadWithNoFurtherCalls)
{
    server.SetRoute("/large", Route::Text(200, "OK", Pattern(300000)));
    ScriptDownloadHandler* handler = ScriptDownloadHandler::Create();
    Recorder recorder;
    recorder.refuseAt = 2;
    handler->AttachDelivery(recorder.Delivery());
    handler->SetChunkLength(1000);
    int frames = 0;
    EXPECT_EQ(RunPumped("/large", handler, frames, recorder), WebError::WriteError);
    EXPECT_EQ(recorder.chunks.size(), 2u);
    EXPECT_EQ(recorder.completes, 0);
    // Refusing takes the handler off the pump list at once; no further pump is needed, unlike
    // after a complete call.
    EXPECT_EQ(WebModule::ScriptHandlerCount(), 0);
    WebModule::PumpScriptHandlers();
    EXPECT_EQ(recorder.chunks.size(), 2u);
    handler->Release();
}

TEST_F(ScriptDownloadHandlerTest, WithoutACompleteOverrideTheHandlerStaysPumpedUntilDetached)
{
    server.SetRoute("/small", Route::Text(200, "OK", "small body"));
    ScriptDownloadHandler* handler = ScriptDownloadHandler::Create();
    Recorder recorder;
    handler->AttachDelivery(recorder.Delivery(false));
    int frames = 0;
    EXPECT_EQ(RunPumped("/small", handler, frames, recorder), 0);
    EXPECT_EQ(recorder.bytes, "small body");
    // Further pumps after the end of the request must not drop the handler; only Detach does.
    for (int frame = 0; frame < 3; ++frame)
        WebModule::PumpScriptHandlers();
    EXPECT_EQ(WebModule::ScriptHandlerCount(), 1);
    handler->Detach();
    EXPECT_EQ(WebModule::ScriptHandlerCount(), 0);
    handler->Release();
}

TEST_F(ScriptDownloadHandlerTest, ShutDownReleasesAProducerWaitingOnAFullRing)
{
    server.SetRoute("/large", Route::Text(200, "OK", Pattern(300000)));
    ScriptDownloadHandler* handler = ScriptDownloadHandler::Create();
    Recorder recorder;
    handler->AttachDelivery(recorder.Delivery());
    // Built by hand because RunPumped would empty the ring.
    HttpRequest* request = HttpRequest::Create();
    request->SetUrl(server.Url("/large").c_str());
    request->SetDownloadHandler(handler);
    HttpRequestOperation* operation = request->Send();
    // Nobody pumps: the ring fills and the producer waits.
    for (int wait = 0; wait < 5000 && !handler->HasUndeliveredData(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // HasUndeliveredData is already true at the first bytes, so this pause gives the producer time
    // to fill the rest of the ring.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(operation->IsDone());
    const bool wasUp = WebModule::IsInitialised();
    WebModule::Shutdown();  // returns only once the request's job has ended
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(request->State(), HttpRequest::StateError);
    EXPECT_TRUE(request->Result() == WebError::WriteError || request->Result() == WebError::Aborted)
        << request->Result();
    // Puts the module back as it was before the releases below and the Stop in TearDown.
    if (wasUp)
        WebModule::Initialise();
    operation->Release();
    request->Release();
    handler->Release();
}
