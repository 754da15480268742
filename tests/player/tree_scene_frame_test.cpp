// The tree scene as a user sees it from a data folder: the built player plays the sample
// writer's tree scene (-tree-scene: the flat terrain of tools/tree_scene.h with the terrain and
// tree shaders, the two tree prototypes and their 240 trees, camera, light and render settings)
// for three frames on the OpenGL device and captures the last. The camera draws into the
// screen's lower-left 160 x 120 pixels, and there the capture equals the tree frame test's
// golden image, the same scene drawn in one process: near mesh trees and far billboards from
// the atlas. The test skips only when the player finds no OpenGL context.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "graphics/texture/headless_screen_manager.h"
#include "tests/graphics/golden_image.h"
#include "tests/player/frame_corner.h"
#include "tests/player/player_process.h"
#include "tools/terrain_scene.h"

namespace {

constexpr const char* FrameCount = "3";
constexpr const char* GoldenName = "tree_scene";
constexpr const char* NoContextLine = "player: no OpenGL context";

}  // namespace

TEST(TreeSceneFrameTest, ThePlayedTreeFolderDrawsTheTreeFramesGoldenImage)
{
    char workTemplate[] = "/tmp/tree_scene_XXXXXX";
    ASSERT_NE(mkdtemp(workTemplate), nullptr);
    const std::string work = workTemplate;
    const std::string capturePath = work + "/frame.png";

    const int status = RunPlayerProcess(work, {ENGINE_TREE_SCENE, "-frames", FrameCount, "-capture", capturePath});
    const std::string out = ReadTextFile(work + "/out");
    const std::string err = ReadTextFile(work + "/err");
    GoldenFrame captured;
    const bool read = ReadPngFile(capturePath, captured);
    std::filesystem::remove_all(work);
    if (out.find(NoContextLine) != std::string::npos)
        GTEST_SKIP() << "the player found no OpenGL context: " << out.substr(out.find(NoContextLine));

    ASSERT_EQ(status, 0) << out << err;
    EXPECT_NE(out.find("player: start-up phase 2 done, graphics device OpenGL core"), std::string::npos) << out;
    // Every terrain and tree shader and its dependencies found, nothing reported as an error.
    for (const std::string& text : {out, err}) {
        EXPECT_EQ(text.find("not found"), std::string::npos) << text;
        EXPECT_EQ(text.find("rror"), std::string::npos) << text;
    }
    ASSERT_TRUE(read) << "no capture was written\n" << out << err;
    ASSERT_EQ(captured.width, HeadlessScreenManager::Width);
    ASSERT_EQ(captured.height, HeadlessScreenManager::Height);
    const GoldenFrame frame = LowerLeft(captured, TerrainScene::FrameWidth, TerrainScene::FrameHeight);
    const std::string mismatch = CompareWithGoldenIn(ENGINE_TERRAIN_GOLDEN_DIR, GoldenName, frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}
