// The immediate-mode GUI as a user sees it from a data folder: the built player plays the sample
// writer's GUI window scene (-gui-window-scene: the lit cube, its light and flat ambient, and a
// behaviour of the sample's GUI script whose GUI method declares a window with a label, a
// button, a toggle and a clipped scroll area, and a label outside it, text in the built-in
// resources' default font) for three frames on the OpenGL device and captures the last. The
// camera and the GUI cover the screen's upper-left 320 x 240 pixels, and there the capture
// equals the GUI window frame test's golden image, the same window drawn in one process by a
// native stand-in for the script over a font made there. A second run queues a click on the
// button before its last frame (the player's -queue-click): the script's handler flips the
// toggle, and the frame equals the toggled golden image. The test skips only when the player
// finds no OpenGL context.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/texture/headless_screen_manager.h"
#include "tests/graphics/golden_image.h"
#include "tests/player/player_process.h"
#include "tools/gui_window_scene.h"

namespace {

constexpr const char* FrameCount = "3";
constexpr const char* NoContextLine = "player: no OpenGL context";
// The button's middle: the window at (20, 16), the button at (10, 48) inside it, 80 x 22.
constexpr const char* ClickOnTheButton = "3:50,74";

// The frame's upper-left width x height pixels (rows from the top, as a PNG holds them).
GoldenFrame UpperLeft(const GoldenFrame& frame, int32_t width, int32_t height)
{
    GoldenFrame corner;
    corner.width = width;
    corner.height = height;
    corner.pixels.resize(size_t(width) * size_t(height) * 4);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(&corner.pixels[size_t(row) * size_t(width) * 4], &frame.pixels[size_t(row) * size_t(frame.width) * 4],
                    size_t(width) * 4);
    return corner;
}

struct PlayedFrame {
    bool noContext = false;
    int status = -1;
    std::string out;
    std::string err;
    bool read = false;
    GoldenFrame captured;
};

PlayedFrame Play(const std::vector<std::string>& more)
{
    char workTemplate[] = "/tmp/gui_window_scene_XXXXXX";
    PlayedFrame played;
    if (mkdtemp(workTemplate) == nullptr)
        return played;
    const std::string work = workTemplate;
    const std::string capturePath = work + "/frame.png";
    std::vector<std::string> arguments{ENGINE_GUI_WINDOW_SCENE, "-frames", FrameCount, "-capture", capturePath};
    arguments.insert(arguments.end(), more.begin(), more.end());
    played.status = RunPlayerProcess(work, arguments);
    played.out = ReadTextFile(work + "/out");
    played.err = ReadTextFile(work + "/err");
    played.read = ReadPngFile(capturePath, played.captured);
    played.noContext = played.out.find(NoContextLine) != std::string::npos;
    std::filesystem::remove_all(work);
    return played;
}

// The played run's frame corner against the golden image; the GUI's font found, nothing reported
// as wrong, no script exception.
void ExpectGolden(const PlayedFrame& played, const char* golden)
{
    SCOPED_TRACE(golden);
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    EXPECT_NE(played.out.find("player: start-up phase 2 done, graphics device OpenGL core"), std::string::npos)
        << played.out;
    for (const std::string& text : {played.out, played.err}) {
        EXPECT_EQ(text.find("built-in font is missing"), std::string::npos) << text;
        EXPECT_EQ(text.find("not found"), std::string::npos) << text;
        EXPECT_EQ(text.find("rror"), std::string::npos) << text;
        EXPECT_EQ(text.find("xception"), std::string::npos) << text;
    }
    ASSERT_TRUE(played.read) << "no capture was written\n" << played.out << played.err;
    ASSERT_EQ(played.captured.width, HeadlessScreenManager::Width);
    ASSERT_EQ(played.captured.height, HeadlessScreenManager::Height);
    const GoldenFrame frame = UpperLeft(played.captured, GUIWindowScene::FrameWidth, GUIWindowScene::FrameHeight);
    const std::string mismatch = CompareWithGoldenIn(ENGINE_GUI_GOLDEN_DIR, golden, frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace

TEST(GUIWindowFrameTest, ThePlayedGUIScriptDrawsTheWindowsGoldenFramesBeforeAndAfterAClick)
{
    const PlayedFrame before = Play({});
    if (before.noContext)
        GTEST_SKIP() << "the player found no OpenGL context: " << before.out.substr(before.out.find(NoContextLine));
    ExpectGolden(before, "gui_window");
    EXPECT_EQ(before.out.find("flipped the toggle"), std::string::npos) << "nothing clicked the button";

    const PlayedFrame after = Play({"-queue-click", ClickOnTheButton});
    ExpectGolden(after, "gui_window_toggled");
    EXPECT_NE(after.out.find("the button flipped the toggle on"), std::string::npos) << after.out;
}
