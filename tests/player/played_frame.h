#pragma once
// A data folder played by the built player for a few frames on the OpenGL device with the last
// frame captured, as the frame tests of a scene folder play it: the run's work folder is made
// and removed here, and what the test checks (the exit status, the output lines and the capture)
// is read before the folder goes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/graphics/golden_image.h"
#include "tests/player/player_process.h"

struct PlayedFrame {
    int status = -1;
    std::string out;
    std::string err;
    // Whether the capture was written and read.
    bool read = false;
    GoldenFrame captured;
};

constexpr const char* PlayedFrameCount = "3";

// Plays the folder in a work folder named after workName under /tmp; a fatal failure when the
// work folder cannot be made.
inline void PlayCapturingLastFrame(const std::string& folder, const std::string& workName, PlayedFrame& played)
{
    std::string workTemplate = "/tmp/" + workName + "_XXXXXX";
    ASSERT_NE(mkdtemp(workTemplate.data()), nullptr);
    const std::string& work = workTemplate;
    const std::string capturePath = work + "/frame.png";

    played.status = RunPlayerProcess(work, {folder, "-frames", PlayedFrameCount, "-capture", capturePath});
    played.out = ReadTextFile(work + "/out");
    played.err = ReadTextFile(work + "/err");
    played.read = ReadPngFile(capturePath, played.captured);
    std::filesystem::remove_all(work);
}

// The player's line saying it found no OpenGL context and what follows it, or an empty text when
// it found one; the frame tests skip on it.
inline std::string NoOpenGLContextText(const PlayedFrame& played)
{
    constexpr const char* NoContextLine = "player: no OpenGL context";
    const size_t at = played.out.find(NoContextLine);
    return at != std::string::npos ? played.out.substr(at) : std::string();
}
