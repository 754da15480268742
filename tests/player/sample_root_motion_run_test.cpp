// The sample's Spin state as a user sees it, with its scripts: the player run for 31 frames
// on the OpenGL device (the script's rate of 60 takes the clock just past Idle's half second)
// ends with status 0, the Spin state's behaviour has printed its enter line once and its exit
// line never, and the captured frame, the cube tinted and spun by the script and its state
// machine, equals its golden image. (sample_spin_frame_test.cpp follows Spin's root motion frame
// by frame.)
// The test skips only when the player finds no OpenGL context.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/graphics/golden_image.h"
#include "tests/player/player_process.h"

namespace {

constexpr const char* FrameCount = "31";
constexpr const char* Golden = "sample_frame_root_motion";
constexpr const char* NoContextLine = "player: no OpenGL context";

int CountLines(const std::string& text, const std::string& wanted)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line == wanted ? 1 : 0;
    return count;
}

}  // namespace

TEST(SampleRootMotionRunTest, SpinsBehaviourReportsItsEnterOnceAndTheFrameMatchesItsGolden)
{
    char folderTemplate[] = "/tmp/sample_root_motion_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string capturePath = folder + "/frame.png";
    const int status = RunPlayerProcess(folder, {ENGINE_SAMPLE_FOLDER, "-frames", FrameCount, "-capture", capturePath});
    const std::string out = ReadTextFile(folder + "/out");
    const std::string err = ReadTextFile(folder + "/err");
    GoldenFrame captured;
    const bool read = ReadPngFile(capturePath, captured);
    std::filesystem::remove_all(folder);
    if (out.find(NoContextLine) != std::string::npos)
        GTEST_SKIP() << "the player found no OpenGL context: " << out.substr(out.find(NoContextLine));
    ASSERT_EQ(status, 0) << out << err;

    EXPECT_EQ(CountLines(out, "enter Spin"), 1) << out;
    EXPECT_EQ(CountLines(out, "exit Spin"), 0) << out;
    ASSERT_TRUE(read) << "no capture after " << FrameCount << " frames\n" << out << err;
    const std::string mismatch = CompareWithGolden(Golden, captured);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}
