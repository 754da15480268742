// The sample's skinned arm as a user sees it: the player run as ./engine play runs it, with no
// data folder (the sample beside it), for 40 frames with a capture, on the OpenGL device. The
// arm's script builds a generic rig over the arm for its controller and optimises the arm's
// hierarchy at its start, so only the exposed lower bone stays a scene object; at its fifth
// update it sets the controller's spin trigger by name, and the state it shows is Idle first
// and then Spin, each full path hash that of the state's own full name. The captured frame, the forearm turned by Spin through the controller's bone
// matrices alone, equals its golden image. The test skips only when the player finds no
// OpenGL context.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/hash/crc32.h"
#include "tests/graphics/golden_image.h"
#include "tests/player/player_process.h"
#include "tools/skinned_arm.h"
#include "tools/spin_controller.h"

namespace {

constexpr const char* FrameCount = "40";
constexpr int TriggerUpdate = 5;
constexpr const char* Golden = "sample_frame_arm";
constexpr const char* NoContextLine = "player: no OpenGL context";

// One line the arm's script prints when the current state changes.
struct StateLine {
    int update = 0;
    std::string state;
    int32_t fullPathHash = 0;
    int32_t nameHash = 0;
};

std::vector<StateLine> ReadStateLines(const std::string& out)
{
    std::vector<StateLine> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        StateLine read;
        char state[64] = {};
        if (std::sscanf(line.c_str(), "Arm: update %d, state Base Layer.%63[A-Za-z], full path hash %d, name hash %d",
                        &read.update, state, &read.fullPathHash, &read.nameHash) == 4) {
            read.state = state;
            lines.push_back(read);
        }
    }
    return lines;
}

int32_t PathHash(const char* state) { return int32_t(SpinController::StatePathId(state)); }

}  // namespace

TEST(SampleArmRunTest, TheScriptOptimisesTheArmTriggersSpinAndTheSkinnedFrameMatchesItsGolden)
{
    char folderTemplate[] = "/tmp/sample_arm_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string capturePath = folder + "/frame.png";
    const int status = RunPlayerProcess(folder, {"-frames", FrameCount, "-capture", capturePath});
    const std::string out = ReadTextFile(folder + "/out");
    const std::string err = ReadTextFile(folder + "/err");
    GoldenFrame captured;
    const bool read = ReadPngFile(capturePath, captured);
    std::filesystem::remove_all(folder);
    if (out.find(NoContextLine) != std::string::npos)
        GTEST_SKIP() << "the player found no OpenGL context: " << out.substr(out.find(NoContextLine));
    ASSERT_EQ(status, 0) << out << err;

    EXPECT_NE(out.find("Arm: rig valid True, controller rig valid True\n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("Arm: optimised, ") + SkinnedArm::UpperName + " kept False, " +
                       SkinnedArm::LowerName + " exposed True\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Arm: update " + std::to_string(TriggerUpdate) + ", trigger " + SkinnedArm::SpinTrigger +
                       " set\n"),
              std::string::npos)
        << out;
    const std::vector<StateLine> states = ReadStateLines(out);
    ASSERT_EQ(states.size(), 2u) << out;
    EXPECT_EQ(states[0].state, SpinController::IdleName);
    EXPECT_EQ(states[0].fullPathHash, PathHash(SpinController::IdleName));
    EXPECT_EQ(states[1].state, SpinController::SpinName);
    EXPECT_EQ(states[1].fullPathHash, PathHash(SpinController::SpinName));
    EXPECT_EQ(states[1].nameHash, states[1].fullPathHash);
    EXPECT_GE(states[1].update, TriggerUpdate) << "Spin before its trigger";
    EXPECT_LE(states[1].update, TriggerUpdate + 1) << "the trigger waited";
    EXPECT_EQ(out.find("failed!"), std::string::npos) << out;

    ASSERT_TRUE(read) << "no capture after " << FrameCount << " frames\n" << out << err;
    const std::string mismatch = CompareWithGolden(Golden, captured);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}
