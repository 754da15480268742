// The terrain scene as a user sees it from a data folder: the built player plays the sample
// writer's terrain scene (-terrain-scene: the terrain of tools/terrain_scene.h with its six
// shaders, layer textures, stored alphamap, pyramid prototype, camera, light and render
// settings) for three frames on the OpenGL device and captures the last. The camera draws into
// the screen's lower-left 160 x 120 pixels, and there the capture equals the terrain frame
// test's golden image, the same scene drawn in one process. The test skips only when the player
// finds no OpenGL context.

#include <gtest/gtest.h>

#include "tests/player/frame_corner.h"
#include "tools/terrain_scene.h"

TEST(TerrainSceneFrameTest, ThePlayedTerrainFolderDrawsTheTerrainFramesGoldenImage)
{
    ExpectPlayedCornerEqualsGolden(ENGINE_TERRAIN_SCENE, "terrain_scene", TerrainScene::FrameWidth, TerrainScene::FrameHeight,
                                   ENGINE_TERRAIN_GOLDEN_DIR, "terrain_scene");
}
