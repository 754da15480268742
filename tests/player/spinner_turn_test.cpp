// The sample's spinner as a user sees it: the player run on the sample for three frames on the
// null device prints, per update, the turntable's local angle about its up axis. The script
// fixes the frame rate at 60 and turns 90 degrees a second, so each update adds 1.5 degrees.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/graphics_api_selection.h"
#include "tests/player/player_process.h"

namespace {

constexpr const char* FrameCount = "3";
constexpr const char* AngleMark = ", angle ";
constexpr double StepDegrees = 1.5;
constexpr double Tolerance = 1e-4;

// The angles of the spinner's update lines, in order.
std::vector<double> UpdateAngles(const std::string& out)
{
    std::vector<double> angles;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t mark = line.find(AngleMark);
        if (line.rfind("Spinner: update ", 0) == 0 && mark != std::string::npos)
            angles.push_back(std::strtod(line.c_str() + mark + std::char_traits<char>::length(AngleMark), nullptr));
    }
    return angles;
}

}  // namespace

TEST(SpinnerTurnTest, EachUpdateTurnsTheTurntableByOneAndAHalfDegrees)
{
    char folderTemplate[] = "/tmp/spinner_turn_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string nullDevice = std::string("-") + GraphicsCommandLineOption::NullDevice;
    const int status = RunPlayerProcess(folder, {ENGINE_SAMPLE_FOLDER, "-frames", FrameCount, nullDevice});
    const std::string out = ReadTextFile(folder + "/out");
    std::filesystem::remove_all(folder);

    ASSERT_EQ(status, 0) << out;
    const std::vector<double> angles = UpdateAngles(out);
    ASSERT_EQ(angles.size(), 3u) << out;
    for (size_t i = 0; i < angles.size(); ++i)
        EXPECT_NEAR(angles[i], StepDegrees * double(i + 1), Tolerance) << "update " << i + 1 << "\n" << out;
}
