// The texture upload queue on the recording device, with a manual clock and a read injector
// that finishes (or cuts short) each read when the test says so; then the streamed 2D texture
// read from an object file through the real file read thread.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "graphics/texture/texture_upload_queue.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Reads that stay queued until Finish; the bytes written are the read's offset plus the byte
// index (mod 256).
class InjectedReader final : public TextureUploadReader {
public:
    void Submit(FileReadRequest& read) override
    {
        read.state = FileReadStateQueued;
        reads.push_back(&read);
        paths.emplace_back(read.path.c_str());
    }
    uint32_t StateOf(FileReadRequest& read) override { return read.state; }
    void Wait(FileReadRequest& read) override
    {
        ++waits;
        Complete(read, 0);
    }
    // Finishes read number index (in submission order); short > 0 delivers that many bytes less.
    void Finish(size_t index, uint32_t shortBy = 0) { Complete(*reads.at(index), shortBy); }

    static void Complete(FileReadRequest& read, uint32_t shortBy)
    {
        if (read.state != FileReadStateQueued)
            return;
        auto* bytes = static_cast<uint8_t*>(read.buffer);
        for (uint32_t index = 0; index + shortBy < read.size; ++index)
            bytes[index] = uint8_t(read.offset + index);
        read.state = shortBy == 0 ? FileReadStateDone : FileReadStateFailed;
    }

    std::vector<FileReadRequest*> reads;
    std::vector<std::string> paths;
    int32_t waits = 0;
};

// Each reading of the clock moves it on by tick nanoseconds.
int64_t manualNow = 0;
int64_t manualTick = 0;
int64_t ManualClock()
{
    manualNow += manualTick;
    return manualNow;
}

// The info lines printed while it lives.
class PrintCapture {
public:
    PrintCapture() { Log::SetPrintHook(&Keep); }
    ~PrintCapture() { Log::SetPrintHook(nullptr); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static bool Keep(int32_t, const char* format, va_list arguments)
    {
        char text[512];
        std::vsnprintf(text, sizeof(text), format, arguments);
        Lines().emplace_back(text);
        return false;
    }
};

class TextureUploadQueueTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        manualNow = 0;
        manualTick = 0;
        queue = new TextureUploadQueue(&reader, &ManualClock);
    }
    void TearDown() override
    {
        delete queue;
        TextureTest::TearDown();
    }

    // A request for a side x side texture of format 4, one level.
    TextureUploadHandle SubmitRgba(uint32_t textureId, int32_t side, const char* name = "tex")
    {
        TextureUploadRequest* request = queue->AcquireRequest();
        request->textureId = textureId;
        request->width = request->height = request->gpuWidth = request->gpuHeight = side;
        request->format = 4;
        request->dataSize = uint32_t(side * side * 4);
        request->streamSize = request->dataSize;
        request->fileOffset = textureId;
        request->path = "/data/tex.resource";
        request->name = name;
        return queue->Submit(request);
    }
    void Step(int32_t slice = 10, int32_t bufferMB = 1, uint32_t stopAt = 0)
    {
        queue->Step(*device, slice, bufferMB, stopAt);
    }
    // The texture ids of the uploads recorded from index from on.
    std::vector<std::string> UploadedIds(size_t from = 0) const
    {
        std::vector<std::string> ids;
        for (const RecordingGraphicsDevice::Call& call : CallsOf(SlotUploadTexture, from))
            ids.push_back(call.arguments.substr(0, call.arguments.find(',')));
        return ids;
    }

    InjectedReader reader;
    TextureUploadQueue* queue = nullptr;
};

}  // namespace

TEST_F(TextureUploadQueueTest, AnEmptyStepUploadsNothingAndFreesTheRing)
{
    Step();
    EXPECT_FALSE(queue->HasRing());
    const TextureUploadHandle handle = SubmitRgba(7, 4);
    Step();
    ASSERT_TRUE(queue->HasRing());
    EXPECT_EQ(queue->GetRingCapacity(), uint64_t(1) << 20);
    reader.Finish(0);
    Step();
    EXPECT_TRUE(TextureUploadQueue::IsDone(handle));
    const size_t from = device->calls.size();
    Step();
    EXPECT_TRUE(UploadedIds(from).empty());
    EXPECT_FALSE(queue->HasRing());
    EXPECT_EQ(queue->GetPendingCount(), 0u);
    EXPECT_EQ(queue->GetStartedCount(), 0u);
}

TEST_F(TextureUploadQueueTest, OfThirtyThreeRequestsThirtyTwoStartReadingAndTheLastWaitsForASlot)
{
    std::vector<TextureUploadHandle> handles;
    for (uint32_t id = 1; id <= 33; ++id)
        handles.push_back(SubmitRgba(id, 4));
    Step();
    EXPECT_EQ(reader.reads.size(), 32u);
    EXPECT_TRUE(queue->HasHeldRequest());
    reader.Finish(0);
    Step();
    EXPECT_EQ(UploadedIds(), std::vector<std::string>{"1"});
    EXPECT_TRUE(TextureUploadQueue::IsDone(handles[0]));
    EXPECT_EQ(reader.reads.size(), 33u) << "the freed slot takes the waiting request";
    EXPECT_FALSE(queue->HasHeldRequest());
    EXPECT_EQ(reader.reads[32]->offset, 33u);
}

TEST_F(TextureUploadQueueTest, ARequestLargerThanTheRingWaitsForTheEarlierOnesThenTheRingIsRebuilt)
{
    const TextureUploadHandle small = SubmitRgba(1, 4);
    const TextureUploadHandle large = SubmitRgba(2, 1024);  // 4 MiB with a 1 MiB ring
    Step();
    EXPECT_EQ(reader.reads.size(), 1u);
    EXPECT_TRUE(queue->HasHeldRequest());
    Step();
    EXPECT_EQ(queue->GetRingCapacity(), uint64_t(1) << 20) << "not rebuilt while a read is in flight";
    reader.Finish(0);
    Step();
    EXPECT_TRUE(TextureUploadQueue::IsDone(small));
    EXPECT_EQ(queue->GetRingCapacity(), uint64_t(8) << 20) << "4 MiB and the slack pixel: the next power of two";
    ASSERT_EQ(reader.reads.size(), 2u);
    EXPECT_EQ(reader.reads[1]->size, 4u << 20);
    reader.Finish(1);
    Step();
    EXPECT_TRUE(TextureUploadQueue::IsDone(large));
    EXPECT_EQ(UploadedIds(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(TextureUploadQueueTest, AShortReadCompletesTheRequestWithoutAnUploadAndOneLogLine)
{
    const TextureUploadHandle handle = SubmitRgba(5, 4, "rocks");
    Step();
    reader.Finish(0, 1);
    PrintCapture prints;
    PrintCapture::Lines().clear();
    Step();
    EXPECT_TRUE(TextureUploadQueue::IsDone(handle));
    EXPECT_TRUE(UploadedIds().empty());
    ASSERT_EQ(PrintCapture::Lines().size(), 1u);
    EXPECT_NE(PrintCapture::Lines()[0].find("rocks"), std::string::npos);
    EXPECT_NE(PrintCapture::Lines()[0].find("/data/tex.resource"), std::string::npos);
}

TEST_F(TextureUploadQueueTest, WaitingStepsWithTheWaitSliceAndAStepStopsRightAfterTheAwaitedTexture)
{
    const TextureUploadHandle first = SubmitRgba(11, 4);
    const TextureUploadHandle second = SubmitRgba(12, 4);
    Step();
    reader.Finish(0);
    reader.Finish(1);
    Step(10, 1, 11);
    EXPECT_TRUE(TextureUploadQueue::IsDone(first));
    EXPECT_FALSE(TextureUploadQueue::IsDone(second)) << "the step stopped after texture 11";

    const TextureUploadHandle third = SubmitRgba(13, 4);
    // One millisecond per clock reading: a slice of 2 lets each step upload one texture.
    manualTick = 1000000;
    queue->Wait(*device, third, 1);
    EXPECT_TRUE(TextureUploadQueue::IsDone(second));
    EXPECT_TRUE(TextureUploadQueue::IsDone(third));
    EXPECT_EQ(reader.waits, 1) << "the wait blocked on the third texture's read";
    EXPECT_EQ(UploadedIds(), (std::vector<std::string>{"11", "12", "13"}));
}

TEST_F(TextureUploadQueueTest, FinishedReadsBehindASlotStillReadingStayQueued)
{
    const TextureUploadHandle first = SubmitRgba(1, 4);
    const TextureUploadHandle second = SubmitRgba(2, 4);
    Step();
    reader.Finish(1);
    Step();
    EXPECT_FALSE(TextureUploadQueue::IsDone(second));
    EXPECT_TRUE(UploadedIds().empty());
    reader.Finish(0);
    Step();
    EXPECT_TRUE(TextureUploadQueue::IsDone(first));
    EXPECT_TRUE(TextureUploadQueue::IsDone(second));
    EXPECT_EQ(UploadedIds(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(TextureUploadQueueTest, SizesThatDoNotMatchTheTextureFailTheRequestBeforeAnyRead)
{
    struct Case {
        const char* what;
        int32_t width;
        uint32_t dataSize;
        uint32_t streamSize;
        int32_t imageCount;
        TextureFormatCode format = 4;
    };
    const Case cases[] = {
        {"data size above the levels", 4, 128, 128, 1},
        {"stream size of another texture", 4, 64, 32, 1},
        {"no images", 4, 64, 0, 0},
        // An 8 x 8 crunched texture whose stream claims a gigabyte: far above its DXT5 blocks.
        {"crunched stream above its blocks", 8, 1u << 30, 1u << 30, 1, 28},
        // 16384 x 16384 x 4 bytes x 9 images passes 2 GiB; the stream size is what a 32-bit
        // product would wrap to.
        {"beyond 2 GiB", 16384, 1u << 30, 1u << 30, 9},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        ReportCapture reports;
        TextureUploadRequest* request = queue->AcquireRequest();
        request->textureId = 3;
        request->width = request->height = item.width;
        request->format = item.format;
        request->dataSize = item.dataSize;
        request->streamSize = item.streamSize;
        request->imageCount = item.imageCount;
        request->name = "odd";
        const TextureUploadHandle handle = queue->Submit(request);
        const size_t readsBefore = reader.reads.size();
        Step();
        EXPECT_TRUE(TextureUploadQueue::IsDone(handle));
        EXPECT_EQ(reader.reads.size(), readsBefore);
        EXPECT_EQ(reports.CountContaining({"odd", "does not match"}), 1u);
        Step();
        EXPECT_FALSE(queue->HasRing()) << "the failed request left the queue idle";
    }
    EXPECT_TRUE(UploadedIds().empty());
}

// ---- Streamed 2D textures read from an object file ------------------------------------------------

namespace {

class StreamedTextureTest : public TextureStoreTest {
protected:
    void BeforeStartup() override
    {
        TextureStoreTest::BeforeStartup();
        TextureUploadQueue::CreateGlobal();
    }
    void BeforeStop() override
    {
        TextureStoreTest::BeforeStop();
        TextureUploadQueue::DestroyGlobal();
    }

    // A non-readable texture of format 4 whose pixels lie at offset 16 of a resource file.
    StoredTexture Streamed(int32_t width, int32_t height, const std::string& path)
    {
        StoredTexture stored;
        stored.width = width;
        stored.height = height;
        stored.imageSize = width * height * 4;
        stored.readable = 0;
        stored.streamOffset = 16;
        stored.streamSize = uint32_t(stored.imageSize);
        stored.path = path;
        return stored;
    }
    void WriteResource(const std::string& name, uint32_t pixelBytes)
    {
        std::vector<uint8_t> bytes(16 + pixelBytes);
        for (size_t index = 0; index < bytes.size(); ++index)
            bytes[index] = uint8_t(index * 7);
        ASSERT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), (folder + "/" + name).c_str()));
    }
};

}  // namespace

TEST_F(StreamedTextureTest, AStreamedTextureUploadsThroughTheQueueAndDropsItsPixelBlock)
{
    WriteResource("tex.resource", 64 * 32 * 4);
    const std::string file = WriteTextureFile("streamed.assets", {Streamed(64, 32, "tex.resource")}, false);
    const size_t from = device->calls.size();
    Texture2D* texture = Load(file, 1);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_TRUE(TextureUploadQueue::IsDone(texture->GetAsyncUpload()));
    EXPECT_EQ(texture->GetPixelData(), nullptr);
    const std::vector<RecordingGraphicsDevice::Call> uploads = CallsOf(SlotUploadTexture, from);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].arguments, std::to_string(texture->GetTextureId()) + ", 2, ptr, 8192, 64, 32, 4, 1, 1, 0, 0");
    EXPECT_EQ(Texture::FindById(texture->GetTextureId()), texture);
}

TEST_F(StreamedTextureTest, ARestrictedProfileTextureOfOneHundredBySixtyAlsoGetsItsUnscaledId)
{
    MakeDevice(TextureProfile::Restricted);
    WriteResource("odd.resource", 100 * 60 * 4);
    const std::string file = WriteTextureFile("odd.assets", {Streamed(100, 60, "odd.resource")}, false);
    const size_t from = device->calls.size();
    Texture2D* texture = Load(file, 1);
    ASSERT_NE(texture, nullptr);
    const std::vector<RecordingGraphicsDevice::Call> uploads = CallsOf(SlotUploadTexture, from);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].arguments, std::to_string(texture->GetTextureId()) + ", 2, ptr, 32768, 128, 64, 4, 1, 1, 0, 0");
    EXPECT_EQ(uploads[1].arguments,
              std::to_string(texture->GetUnscaledTextureIdField()) + ", 2, ptr, 32768, 128, 64, 4, 1, 1, 0, 0");
    EXPECT_EQ(texture->GetUnscaledTextureId(), texture->GetUnscaledTextureIdField());
    EXPECT_EQ(Texture::FindById(texture->GetUnscaledTextureIdField()), texture);
    EXPECT_FLOAT_EQ(texture->GetDrawTexelWidth(), 1.0f / 100.0f);
}

TEST_F(StreamedTextureTest, APathOutsideTheDataFailsWithOneErrorAndNothingIsRead)
{
    int32_t fileIndex = 0;
    for (const char* path : {"/etc/passwd", "../outside.resource", "data/../../outside.resource", "data\\tex"}) {
        SCOPED_TRACE(path);
        ReportCapture reports;
        const std::string file =
            WriteTextureFile("unsafe" + std::to_string(fileIndex++) + ".assets", {Streamed(4, 4, path)}, false);
        const size_t from = device->calls.size();
        Texture2D* texture = Load(file, 1);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetAsyncUpload().first, 0u);
        EXPECT_TRUE(CallsOf(SlotUploadTexture, from).empty());
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({"tex", "outside the data"}), 1u);
    }
}
