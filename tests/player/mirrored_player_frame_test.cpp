// The screen and input mirror as a user sees it. This test is the producer: it makes the
// mirror's block and lock, asks for the player's screen size (1280 x 720) and holds the space
// key, then runs the built player on the sample with the mirror option for a fixed number of
// frames. The mirror copies the back buffer at the start of each frame, before the frame draws,
// so the block then holds the frame before the last one: with four frames, the third, which is
// the frame of the sample's golden image. Under the lock, the frame area equals that image with
// every alpha 255, and the sample's script saw the space key held. The test skips, naming the
// step, only when the player finds no OpenGL context.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/graphics/golden_image.h"
#include "tests/player/player_process.h"
#include "tests/modules/vr/mirror/test_producer.h"

namespace {

constexpr int32_t PlayerWidth = 1280;
constexpr int32_t PlayerHeight = 720;
// The frame area holds the frame before the last: the fourth frame's step copies the third.
constexpr const char* FrameCount = "4";
constexpr int32_t SpaceKey = 32;
constexpr const char* NoContextLine = "player: no OpenGL context";

TEST(MirroredPlayerFrameTest, TheProducerSeesThePlayersGoldenFrameAndDrivesItsKeys)
{
    char folderTemplate[] = "/tmp/mirrored_player_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;

    const int32_t number = TestProducer::UniqueNumber(1);
    TestProducer producer(number, true);
    producer.SetSize(PlayerWidth, PlayerHeight);
    producer.Write(MirrorBlock::MouseActionOffset, ScreenInputMirror::ActionNone);
    producer.SetKey(0, SpaceKey, ScreenInputMirror::KeyDown);
    producer.Write(MirrorBlock::KeyCountOffset, 1);

    const int status = RunPlayerProcess(folder, {ENGINE_SAMPLE_FOLDER, "-frames", FrameCount,
                                                 "-" + std::string(ScreenInputMirror::Option), std::to_string(number)});
    const std::string out = ReadTextFile(folder + "/out");
    const std::string err = ReadTextFile(folder + "/err");
    std::filesystem::remove_all(folder);
    if (out.find(NoContextLine) != std::string::npos)
        GTEST_SKIP() << "the player found no OpenGL context: " << out.substr(out.find(NoContextLine));
    ASSERT_EQ(status, 0) << out << err;
    EXPECT_NE(out.find("player: start-up phase 2 done, graphics device OpenGL core"), std::string::npos) << out;
    EXPECT_NE(out.find("Spinner: update 1, space held True"), std::string::npos) << out;
    EXPECT_EQ(out.find("The mirror"), std::string::npos) << out;

    GoldenFrame expected;
    ASSERT_TRUE(ReadPngFile(ENGINE_GOLDEN_IMAGE_DIR "/sample_frame.png", expected));
    ASSERT_EQ(expected.width, PlayerWidth);
    ASSERT_EQ(expected.height, PlayerHeight);
    GoldenFrame mirrored;
    mirrored.width = PlayerWidth;
    mirrored.height = PlayerHeight;
    ASSERT_EQ(sem_wait(producer.Lock()), 0);
    mirrored.pixels.assign(producer.Frame(), producer.Frame() + size_t(PlayerWidth) * PlayerHeight * 4);
    EXPECT_EQ(producer.Read(MirrorBlock::KeyCountOffset), 0);
    sem_post(producer.Lock());

    if (mirrored.pixels != expected.pixels) {
        size_t differing = 0;
        for (size_t index = 0; index < expected.pixels.size(); ++index)
            differing += expected.pixels[index] != mirrored.pixels[index] ? 1 : 0;
        const std::string written = std::string(ENGINE_GOLDEN_OUTPUT_DIR) + "/mirrored_sample_frame.png";
        WritePngFile(written, mirrored);
        ADD_FAILURE() << "the mirrored frame differs from the sample's golden frame in " << differing
                      << " bytes; it is in " << written;
    }
}

}  // namespace
