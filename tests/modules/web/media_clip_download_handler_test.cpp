// The media-clip download handler against the loopback server and a recording audio interface:
// the clip is asked for once, with the handler's url and clip type, through a stream source
// that answers done, data, available and announced sizes from the handler and holds the handler
// until the clip lets it go; the movie likewise; without the interface there is neither.

#include "modules/web/media_clip_download_handler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/services/module_interface_slots.h"
#include "files/stream_source.h"
#include "objects/entity.h"
#include "tests/modules/web/web_module_test_scope.h"
#include "tests/support/engine_test_startup.h"

namespace {

// Makes a plain object for every clip asked of it and keeps the stream source it was given.
class RecordingAudio final : public AudioModuleInterface {
public:
    ~RecordingAudio() override
    {
        delete source;
        delete movieSource;
    }
    void PrepareForSceneChange() override {}
    NativeObject* CreateClipFromStream(StreamSource* stream, const char* url, bool streamed, bool compressed,
                                       int32_t type) override
    {
        ++calls;
        delete source;
        source = stream;
        askedUrl = url;
        askedStream = streamed;
        askedCompressed = compressed;
        clipType = type;
        clip = ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        return clip;
    }

    NativeObject* CreateVideoTexture(StreamSource* download) override
    {
        ++movieCalls;
        delete movieSource;
        movieSource = download;
        movie = ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        return movie;
    }

    int32_t calls = 0;
    int32_t movieCalls = 0;
    StreamSource* source = nullptr;
    StreamSource* movieSource = nullptr;
    NativeObject* movie = nullptr;
    std::string askedUrl;
    bool askedStream = true;
    bool askedCompressed = true;
    int32_t clipType = -1;
    NativeObject* clip = nullptr;
};

// The recording interface installed for the scope's life, taken out again however the test ends.
class InstalledRecordingAudio {
public:
    InstalledRecordingAudio() { SetAudioModuleInterface(&audio); }
    ~InstalledRecordingAudio() { SetAudioModuleInterface(nullptr); }
    InstalledRecordingAudio(const InstalledRecordingAudio&) = delete;
    InstalledRecordingAudio& operator=(const InstalledRecordingAudio&) = delete;

    RecordingAudio audio;
};

class MediaClipDownloadHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startup.Start(EngineTestStage::ClassesInitialised);
        web.Start();
        ASSERT_TRUE(server.Started());
    }
    void TearDown() override
    {
        SetAudioModuleInterface(nullptr);
        web.Stop();
        startup.Stop();
    }

    EngineTestStartup startup;
    WebModuleTestScope web;
    HttpTest::Server server;
};

}  // namespace

TEST_F(MediaClipDownloadHandlerTest, TheClipReadsTheDownloadThroughAStreamSourceThatHoldsTheHandler)
{
    const std::string body(3000, 'w');
    HttpTest::Route route = HttpTest::Route::Text(200, "OK", body);
    route.pieceSize = 1000;
    server.SetRoute("/song.ogg", route);
    const std::string url = server.Url("/song.ogg");
    MediaClipDownloadHandler* handler = MediaClipDownloadHandler::Create(url.c_str(), 14);
    EXPECT_EQ(handler->GetClip(), nullptr) << "no audio interface, no clip";

    InstalledRecordingAudio installed;
    RecordingAudio& audio = installed.audio;
    NativeObject* clip = handler->GetClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(handler->GetClip(), clip) << "made once, then kept";
    EXPECT_EQ(audio.calls, 1);
    EXPECT_EQ(audio.askedUrl, url);
    EXPECT_FALSE(audio.askedStream);
    EXPECT_FALSE(audio.askedCompressed);
    EXPECT_EQ(audio.clipType, 14);
    StreamSource& source = *audio.source;
    EXPECT_FALSE(source.IsComplete());
    source.Lock();
    EXPECT_EQ(source.GetAvailableSize(), 0u);
    source.Unlock();

    EXPECT_EQ(WebModuleTestScope::Fetch(url, handler), 0);
    EXPECT_TRUE(source.IsComplete());
    source.Lock();
    EXPECT_EQ(source.GetTotalSize(), 3000u) << "the announced length";
    const uint64_t clipBytes = source.GetAvailableSize();
    EXPECT_EQ(clipBytes, 3000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.GetData()), size_t(clipBytes)), body);
    source.Unlock();

    // The script lets go of the handler; the clip still reads through its source.
    handler->Release();
    EXPECT_TRUE(source.IsComplete());
    source.Lock();
    EXPECT_EQ(source.GetAvailableSize(), 3000u);
    source.Unlock();
    NativeObject::DestroyWithoutStore(clip);
}

TEST_F(MediaClipDownloadHandlerTest, TheMovieIsMadeOnceAndReadsTheDownloadWhileTheHandlerIsReleased)
{
    const std::string body(2000, 'm');
    server.SetRoute("/film.ogv", HttpTest::Route::Text(200, "OK", body));
    const std::string url = server.Url("/film.ogv");
    MediaClipDownloadHandler* handler = MediaClipDownloadHandler::Create(url.c_str(), 0);
    EXPECT_EQ(handler->GetMovie(), nullptr) << "no audio interface, no movie";

    InstalledRecordingAudio installed;
    RecordingAudio& audio = installed.audio;
    NativeObject* movie = handler->GetMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(handler->GetMovie(), movie) << "made once, then kept";
    EXPECT_EQ(audio.movieCalls, 1);
    EXPECT_EQ(audio.calls, 0) << "no clip was asked for";
    EXPECT_EQ(WebModuleTestScope::Fetch(url, handler), 0);
    handler->Release();
    StreamSource& source = *audio.movieSource;
    EXPECT_TRUE(source.IsComplete());
    source.Lock();
    const uint64_t movieBytes = source.GetAvailableSize();
    EXPECT_EQ(movieBytes, 2000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.GetData()), size_t(movieBytes)), body);
    source.Unlock();
    NativeObject::DestroyWithoutStore(movie);
}
