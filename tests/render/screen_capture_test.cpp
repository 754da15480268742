/*
 * Follows a screen capture from the stored request, through the read-back and the interleaving of
 * tiles, to the PNG on disk. The test device fills each read-back with a pattern of column, row
 * and call number, so a pixel of the result tells which read and which position it came from. Some
 * tests call Grab and look at the image directly; others go through Request and GrabPending, which
 * hand the image to a writer whose file is complete only after WaitForWriter. The pending request,
 * the writer and the failure count belong to ScreenCapture and not to a fixture, so tests clear
 * them or compare with a starting value.
 */
#include "render/screen_capture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "graphics/image_buffer.h"
#include "graphics/texture/screen_manager.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class ScreenCaptureTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        FileSystem::Create();
        ScreenManager::Create();
        device->answers.readPixelsPattern = true;
    }
    void TearDown() override
    {
        // The writer is waited for first, so that no file is still being written when FileSystem
        // is destroyed; a request nobody grabbed is dropped so that the next test starts without
        // one.
        ScreenCapture::WaitForWriter();
        ScreenCapture::DropPendingRequest();
        ScreenManager::Destroy();
        FileSystem::Destroy();
        RenderTest::TearDown();
    }
    // The pattern byte the device wrote for tile pixel (u, v) on its read-back number call.
    static std::vector<uint8_t> Expected(int64_t u, int64_t v, uint32_t call)
    {
        // The casts keep the low byte only: column 300 is expected as 44. Positions 256 apart
        // therefore look alike, but the tests compare every pixel or small coordinates as well.
        return {uint8_t(u), uint8_t(v), uint8_t(call), 255};
    }
    // The device's read-backs so far (its pattern numbers them from 1).
    uint32_t ReadBacks() const
    {
        // Because numbering starts at 1, the count right after a capture is also the number of its
        // last read-back.
        const std::vector<int32_t> slots = device->Slots();
        return uint32_t(std::count(slots.begin(), slots.end(), ReadPixelsSlot));
    }
    static constexpr int32_t ReadPixelsSlot = 156;
    static std::vector<uint8_t> At(const ImageBuffer& image, int64_t x, int64_t y)
    {
        // The length follows the image's format, so a format with fewer bytes than RGBA32 fails
        // the comparison with Expected by size alone.
        const uint8_t* pixel = image.Pixel(x, y);
        return std::vector<uint8_t>(pixel, pixel + ImageBuffer::BytesPerPixel(image.Format()));
    }
};

}  // namespace

TEST_F(ScreenCaptureTest, RequestClampsTheFactorAndTheLastRequestWins)
{
    const struct {
        int32_t factor;
        int32_t stored;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {16, 16}, {17, 16}};
    for (const auto& c : cases) {
        ScreenCapture::Request("first.png", c.factor);
        EXPECT_EQ(ScreenCapture::PendingFactor(), c.stored) << c.factor;
    }
    // The smaller factor comes second, so the check tells the last request from the largest.
    ScreenCapture::Request("first.png", 3);
    ScreenCapture::Request("second.png", 2);
    EXPECT_EQ(ScreenCapture::PendingFactor(), 2);
    // The file name is searched for and not compared as a whole, because the relative name has
    // been turned into an absolute path whose folder depends on the set-up.
    EXPECT_NE(ScreenCapture::PendingPath().find("second.png"), CoreString::npos);
    EXPECT_EQ(ScreenCapture::PendingPath()[0], '/');
}

TEST_F(ScreenCaptureTest, FactorsBelowTwoReadTheScreenOnce)
{
    const int64_t width = ScreenManager::Get()->GetWidth();
    const int64_t height = ScreenManager::Get()->GetHeight();
    for (const int32_t factor : {0, 1}) {
        ImageBuffer image;
        ASSERT_TRUE(ScreenCapture::Grab(factor, image));
        EXPECT_EQ(image.Width(), width);
        EXPECT_EQ(image.Height(), height);
        EXPECT_EQ(image.Format(), ImageFormat::RGBA32);
        // ReadBacks is evaluated after the Grab and so names the read that filled this image. Row
        // 2 of the image must be row 2 of the pattern: a single read is not flipped.
        EXPECT_EQ(At(image, 3, 2), Expected(3, 2, ReadBacks()));
    }
}

TEST_F(ScreenCaptureTest, FactorsTwoAndThreeInterleaveEveryPixelOfTheirTiles)
{
    // The default screen, and one whose rows end part-way through a four-pixel step.
    struct Case {
        int64_t n;
        bool narrow;
    };
    // The narrow cases come last because the small screen stays in place once it is made; TearDown
    // destroys whichever is current.
    for (const Case& row : {Case{2, false}, Case{3, false}, Case{2, true}, Case{3, true}}) {
        const int64_t n = row.n;
        if (row.narrow) {
            ScreenManager::Destroy();
            // 13 = 3 x 4 + 1, so one pixel per row is left over after the last full step of four.
            ScreenManager::Create(13, 5);
        }
        const int64_t width = ScreenManager::Get()->GetWidth();
        const int64_t height = ScreenManager::Get()->GetHeight();
        SCOPED_TRACE(testing::Message() << n << " at " << width << " x " << height);
        // The device goes on counting from case to case, so the expected call numbers are relative
        // to this value.
        const uint32_t before = ReadBacks();
        ImageBuffer image;
        ASSERT_TRUE(ScreenCapture::Grab(int32_t(n), image));
        ASSERT_EQ(image.Width(), n * width);
        ASSERT_EQ(image.Height(), n * height);
        // Tile (row i, column j) is read back as call i * n + j after the ones before; its rows
        // count upwards while the image's run from the top, so row i fills sub-row n - 1 - i of
        // each block.
        uint64_t wrong = 0;
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j < n; ++j)
                for (int64_t v = 0; v < height; ++v)
                    for (int64_t u = 0; u < width; ++u) {
                        // With n = 3, tile (0, 2) and tile pixel (4, 1), the image pixel is x = 4
                        // x 3 + 2 = 14 and y = 1 x 3 + 2 = 5, and its blue byte is before + 3.
                        const uint8_t* pixel = image.Pixel(u * n + j, v * n + (n - 1 - i));
                        const uint8_t call = uint8_t(before + uint32_t(i * n + j) + 1);
                        if (pixel[0] != uint8_t(u) || pixel[1] != uint8_t(v) || pixel[2] != call || pixel[3] != 255) {
                            // Only the first wrong pixel is reported in words; the rest are
                            // counted, so a broken interleave does not flood the log.
                            if (wrong++ == 0)
                                ADD_FAILURE() << "first wrong pixel: tile " << i << " " << j << " at " << u << " " << v;
                        }
                    }
        EXPECT_EQ(wrong, 0u);
    }
}

// A device that gives its rows bottom row first for the tiles: the image is the same.
TEST_F(ScreenCaptureTest, TilesReadBottomRowFirstGiveTheImageOfTilesReadTopRowFirst)
{
    // Only the device's row order changes. The expected pixels below use the same formula as the
    // test above, so the capture has to undo the order itself.
    device->answers.readsBottomRowFirst = true;
    for (const int64_t n : {2, 3}) {
        for (const bool narrow : {false, true}) {
            if (narrow) {
                ScreenManager::Destroy();
                ScreenManager::Create(13, 5);
            }
            const int64_t width = ScreenManager::Get()->GetWidth();
            const int64_t height = ScreenManager::Get()->GetHeight();
            SCOPED_TRACE(testing::Message() << n << " at " << width << " x " << height);
            const uint32_t before = ReadBacks();
            ImageBuffer image;
            ASSERT_TRUE(ScreenCapture::Grab(int32_t(n), image));
            ASSERT_EQ(image.Width(), n * width);
            ASSERT_EQ(image.Height(), n * height);
            // One read per tile: putting the rows in order must not cost another read-back.
            EXPECT_EQ(ReadBacks(), before + uint32_t(n * n));
            uint64_t wrong = 0;
            for (int64_t i = 0; i < n; ++i)
                for (int64_t j = 0; j < n; ++j)
                    for (int64_t v = 0; v < height; ++v)
                        for (int64_t u = 0; u < width; ++u) {
                            const std::vector<uint8_t> expected = Expected(u, v, before + uint32_t(i * n + j) + 1);
                            // The count goes up only for a wrong pixel, since && skips the
                            // increment when the bytes match.
                            if (At(image, u * n + j, v * n + (n - 1 - i)) != expected && wrong++ == 0)
                                ADD_FAILURE() << "first wrong pixel: tile " << i << " " << j << " at " << u << " " << v;
                        }
            EXPECT_EQ(wrong, 0u);
        }
        // Back to the default screen, because the next factor starts with the case that is not
        // narrow.
        ScreenManager::Destroy();
        ScreenManager::Create();
    }
}

TEST_F(ScreenCaptureTest, FailedReadBackReportsOnceAndDropsTheRequest)
{
    device->answers.readBackFails = true;
    ScreenCapture::Request("never.png", 0);
    ReportCapture reports;
    ScreenCapture::GrabPending();
    EXPECT_EQ(reports.CountContaining({"screen capture failed"}), 1u);
    EXPECT_FALSE(ScreenCapture::HasPendingRequest());
    // The failed request is gone, so this call finds nothing to do and the total number of reports
    // stays at 1.
    ScreenCapture::GrabPending();
    EXPECT_EQ(reports.Count(), 1u);
}

// A caller learns of a failed capture, at the read-back or at the write, only from the count.
TEST_F(ScreenCaptureTest, FailuresOfTheReadBackAndOfTheWriteAreCountedAndSuccessIsNot)
{
    // mkdtemp writes the folder's real name over the X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char folder[] = "/tmp/screen_capture_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ReportCapture reports;
    // The count runs on across tests in the same process, so only differences from this value are
    // checked.
    const uint32_t before = ScreenCapture::CountFailures();
    ScreenCapture::Request((std::string(folder) + "/written.png").c_str(), 0);
    ScreenCapture::GrabPending();
    // A write's outcome is known only once the writer is done; read earlier, the count could miss
    // a failure.
    ScreenCapture::WaitForWriter();
    EXPECT_EQ(ScreenCapture::CountFailures(), before);
    // The parent folders do not exist, so the read-back succeeds and the write is what fails.
    ScreenCapture::Request((std::string(folder) + "/no/such/folder/lost.png").c_str(), 0);
    ScreenCapture::GrabPending();
    ScreenCapture::WaitForWriter();
    EXPECT_EQ(ScreenCapture::CountFailures(), before + 1);
    device->answers.readBackFails = true;
    ScreenCapture::Request((std::string(folder) + "/unread.png").c_str(), 0);
    ScreenCapture::GrabPending();
    // No wait is needed here: the read-back fails inside GrabPending, before there is an image to
    // write.
    EXPECT_EQ(ScreenCapture::CountFailures(), before + 2);
    // One report, although two captures failed: the failed read-back is not reported as a failed
    // write.
    EXPECT_EQ(reports.CountContaining({"could not be written"}), 1u);
    FileSystem::DeleteRecursive(folder);
}

TEST_F(ScreenCaptureTest, WriterProducesAPngOfTheCapturedPixels)
{
    char folder[] = "/tmp/screen_capture_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/capture.png";
    ScreenCapture::Request(path.c_str(), 0);
    ScreenCapture::GrabPending();
    // Taken straight after GrabPending, so it is the number of the read that filled the file's
    // pixels.
    const uint32_t call = ReadBacks();
    ScreenCapture::WaitForWriter();

    png_image description;
    // libpng's simplified interface expects a zeroed structure with its version filled in before
    // the first call.
    std::memset(&description, 0, sizeof(description));
    description.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&description, path.c_str()), 0);
    // The capture has four channels, the file three: alpha is left out when writing.
    EXPECT_EQ(description.format, uint32_t(PNG_FORMAT_RGB));
    const int64_t width = ScreenManager::Get()->GetWidth();
    const int64_t height = ScreenManager::Get()->GetHeight();
    ASSERT_EQ(int64_t(description.width), width);
    ASSERT_EQ(int64_t(description.height), height);
    std::vector<uint8_t> pixels(size_t(width * height * 3));
    // A row stride of 0 means rows packed without padding, which matches the buffer's width x
    // height x 3 bytes.
    ASSERT_NE(png_image_finish_read(&description, nullptr, pixels.data(), 0, nullptr), 0);
    // Two opposite corners catch flipped or cut rows, and (5, 1) catches swapped coordinates.
    for (const auto& [u, v] : {std::pair<int64_t, int64_t>{0, 0}, {width - 1, height - 1}, {5, 1}}) {
        const uint8_t* pixel = &pixels[size_t((v * width + u) * 3)];
        EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 3), (std::vector<uint8_t>{uint8_t(u), uint8_t(v), uint8_t(call)}));
    }
    FileSystem::DeleteRecursive(folder);
}

TEST_F(ScreenCaptureTest, NewCaptureWaitsForThePreviousWrite)
{
    char folder[] = "/tmp/screen_capture_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string first = std::string(folder) + "/first.png";
    const std::string second = std::string(folder) + "/second.png";
    ScreenCapture::Request(first.c_str(), 0);
    ScreenCapture::GrabPending();
    ScreenCapture::Request(second.c_str(), 0);
    ScreenCapture::GrabPending();
    // The second hand-off waited: the first file is whole before any wait of the test's own.
    png_image description;
    std::memset(&description, 0, sizeof(description));
    description.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_file(&description, first.c_str()), 0);
    // The read is never finished here, and finishing is what would otherwise release libpng's
    // state.
    png_image_free(&description);
    // Nothing has waited for the second file yet, so it may still be in the writer's hands.
    ScreenCapture::WaitForWriter();
    EXPECT_TRUE(FileSystem::IsFile(second.c_str()));
    FileSystem::DeleteRecursive(folder);
}
