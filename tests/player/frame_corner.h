#pragma once
// The lower-left corner of a captured player frame: the scenes whose camera draws into the
// screen's lower-left pixels compare that corner with the frame their test draws in one process.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "graphics/texture/headless_screen_manager.h"
#include "tests/graphics/golden_image.h"
#include "tests/player/played_frame.h"

// The frame's lower-left width x height pixels (rows from the top, as a PNG holds them).
inline GoldenFrame LowerLeft(const GoldenFrame& frame, int32_t width, int32_t height)
{
    GoldenFrame corner;
    corner.width = width;
    corner.height = height;
    corner.pixels.resize(size_t(width) * size_t(height) * 4);
    const int32_t firstRow = frame.height - height;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(&corner.pixels[size_t(row) * size_t(width) * 4],
                    &frame.pixels[(size_t(firstRow + row) * size_t(frame.width)) * 4], size_t(width) * 4);
    return corner;
}

// Plays such a scene's folder and expects a clean run: the player ends normally on the OpenGL
// core device, finds every shader the scene names and its dependencies, reports nothing as an
// error, and the lower-left width x height pixels of its full-screen capture equal the golden
// image in goldenDir. The test skips when the player finds no OpenGL context; the call is the
// last statement of the test, as the skip ends only this function.
inline void ExpectPlayedCornerEqualsGolden(const std::string& folder, const std::string& workName, int32_t width,
                                           int32_t height, const char* goldenDir, const char* goldenName)
{
    PlayedFrame played;
    ASSERT_NO_FATAL_FAILURE(PlayCapturingLastFrame(folder, workName, played));
    if (const std::string noContext = NoOpenGLContextText(played); !noContext.empty())
        GTEST_SKIP() << "the player found no OpenGL context: " << noContext;

    ASSERT_EQ(played.status, 0) << played.out << played.err;
    EXPECT_NE(played.out.find("player: start-up phase 2 done, graphics device OpenGL core"), std::string::npos)
        << played.out;
    for (const std::string& text : {played.out, played.err}) {
        EXPECT_EQ(text.find("not found"), std::string::npos) << text;
        EXPECT_EQ(text.find("rror"), std::string::npos) << text;
    }
    ASSERT_TRUE(played.read) << "no capture was written\n" << played.out << played.err;
    ASSERT_EQ(played.captured.width, HeadlessScreenManager::Width);
    ASSERT_EQ(played.captured.height, HeadlessScreenManager::Height);
    const GoldenFrame frame = LowerLeft(played.captured, width, height);
    const std::string mismatch = CompareWithGoldenIn(goldenDir, goldenName, frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}
