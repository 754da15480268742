// The sample's Spin state as a user sees it, with its scripts: the player run for 31 frames
// on the OpenGL device (the script's rate of 60 takes the clock just past Idle's half second)
// ends with status 0, the Spin state's behaviour has printed its enter line once and its exit
// line never, the cube has moved by Spin's root motion of the time played in Spin, forward
// along the turntable that the script turns, and the captured frame, the cube tinted and spun
// by the script and its state machine, equals its golden image. (sample_spin_frame_test.cpp
// follows Spin's root motion frame by frame without scripts.)
// The test skips only when the player finds no OpenGL context.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/graphics/golden_image.h"
#include "tests/player/player_process.h"
#include "tools/spin_controller.h"

namespace {

constexpr const char* FrameCount = "31";
// The rate the sample's script sets in its awake step.
constexpr double CaptureFrameRate = 60.0;
constexpr double DistanceTolerance = 1e-4;
constexpr double RadiansPerDegree = 3.14159265358979323846 / 180.0;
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

struct Point {
    double x, y, z;
};

// The script's per-update numbers, by update: the turntable's angle about y that each update
// line shows, and where each late update line shows the cube.
struct ScriptLines {
    std::map<int, double> angles;
    std::map<int, Point> cube;
};

// What precedes the angle on an update line.
constexpr std::string_view AngleMark = ", angle ";

ScriptLines ReadScriptLines(const std::string& out)
{
    ScriptLines lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        int update = 0;
        double x = 0, y = 0, z = 0;
        const size_t angle = line.find(AngleMark);
        if (line.rfind("Spinner: update ", 0) == 0 && angle != std::string::npos &&
            std::sscanf(line.c_str(), "Spinner: update %d,", &update) == 1)
            lines.angles[update] = std::strtod(line.c_str() + angle + AngleMark.size(), nullptr);
        else if (std::sscanf(line.c_str(), "Spinner: late update %d, cube at %lf %lf %lf", &update, &x, &y, &z) == 4)
            lines.cube[update] = Point{x, y, z};
    }
    return lines;
}

// Spin's root motion over the frames after the first: each frame's share of the time played
// in Spin, forward along the turntable as that frame's update turned it.
Point ExpectedMove(const ScriptLines& lines, int lastUpdate)
{
    Point moved{0, 0, 0};
    const auto inSpin = [](int update) { return std::max(0.0, update / CaptureFrameRate - SpinController::IdleLength); };
    for (int update = 2; update <= lastUpdate; ++update) {
        const double distance = SpinController::SpinMetresPerSecond * (inSpin(update) - inSpin(update - 1));
        const auto angle = lines.angles.find(update);
        const double turn = angle != lines.angles.end() ? angle->second * RadiansPerDegree : 0.0;
        moved.x += distance * std::sin(turn);
        moved.z += distance * std::cos(turn);
    }
    return moved;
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
    const ScriptLines lines = ReadScriptLines(out);
    const int last = std::atoi(FrameCount);
    ASSERT_EQ(lines.cube.size(), size_t(last)) << out;
    ASSERT_EQ(lines.angles.size(), size_t(last)) << out;
    const Point expected = ExpectedMove(lines, last);
    ASSERT_GT(std::hypot(expected.x, expected.z), 0.01) << "the run played into Spin";
    const Point& first = lines.cube.at(1);
    const Point& end = lines.cube.at(last);
    EXPECT_NEAR(end.x - first.x, expected.x, DistanceTolerance) << out;
    EXPECT_NEAR(end.y - first.y, expected.y, DistanceTolerance) << out;
    EXPECT_NEAR(end.z - first.z, expected.z, DistanceTolerance) << out;
    ASSERT_TRUE(read) << "no capture after " << FrameCount << " frames\n" << out << err;
    const std::string mismatch = CompareWithGolden(Golden, captured);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}
