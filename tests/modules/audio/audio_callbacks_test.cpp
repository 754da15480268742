// The layer's callbacks into the engine and the result texts: memory types, file callbacks,
// error texts and reports, and the smoothing coefficient.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "core/memory/memory_manager.h"
#include "files/file_system.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_labels.h"
#include "modules/audio/audio_middleware.h"
#include "modules/audio/audio_system_file.h"
#include "modules/audio/exponential_smoothing.h"
#include "platform/audio/audio_types.h"
#include "tests/support/report_capture.h"

namespace {

using namespace AudioEngine;

// Calls the audio layer's memory and file callbacks, its result texts and the smoothing formula
// directly, and checks return codes, output values and reports. The file cases share a fixture
// that writes ten bytes into a folder of its own and makes that folder the file system's current
// directory, so names given to Open are relative to it. A handle from Open goes through Read and
// Seek to Close. Where a failure should or should not be reported, a ReportCapture made before the
// call counts the reports.
TEST(AudioMiddleware, MemoryTypesMapToTheirLabels)
{
    // The type is matched on its low 16 bits as a whole value: 0x10001 gives 31 as 1 does, and
    // 0xFFFF0008 gives 33 as 8 does. It is no test of single bits, since 3 (1 and 2 together)
    // falls back to 30.
    const std::pair<uint32_t, int32_t> cases[] = {{1, 31}, {2, 31}, {4, 32}, {8, 33}, {0, 30}, {3, 30}, {16, 30},
                                                  {0x10001, 31}, {0xFFFF0008, 33}, {0xFFFFFFFF, 30}};
    for (const auto& [type, label] : cases)
        EXPECT_EQ(MemoryLabelNumber(AudioMiddleware::LabelOfType(type)), label) << type;
    void* block = AudioMiddleware::Alloc(100, MemoryType::StreamDecode);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    // Growing from 100 to 4000 bytes may move the block, so the 16-byte alignment is checked again
    // on the new address.
    block = AudioMiddleware::Realloc(block, 4000, MemoryType::StreamDecode);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    AudioMiddleware::Free(block, MemoryType::StreamDecode);
}

class AudioSystemFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this process's own: the cases run in parallel processes, and one's
        // tear-down would remove the file another is opening.
        std::string pattern = ::testing::TempDir();
        // The empty test comes first because back() on an empty string is undefined. A folder such
        // as "/tmp" becomes "/tmp/", and one that ends in a slash stays as it is.
        if (pattern.empty() || pattern.back() != '/')
            pattern += '/';
        pattern += "audio_system_file_test_XXXXXX";
        // mkdtemp writes the name it chose over the six X characters, so it needs the string's own
        // buffer, and folder may be copied only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/audio_system_file_test.bin";
        // The stream closes when SetUp returns, which puts the ten bytes on disk before a test
        // body opens the file.
        std::ofstream file(path, std::ios::binary);
        file << "0123456789";
        // Names resolve against the file system's current directory, as data paths do.
        FileSystem::Create();
        FileSystem::Get().SetCurrentDirectory(folder.c_str());
    }
    void TearDown() override
    {
        FileSystem::Destroy();
        // rmdir removes only an empty folder, so the file has to go first.
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::string path;
    // Tests open this name and not path, because Open refuses absolute names.
    const std::string relative = "audio_system_file_test.bin";
};

TEST_F(AudioSystemFileTest, TheCallbacksOpenReadSeekAndCloseWithTheirCodes)
{
    uint32_t size = 0;
    void* handle = nullptr;
    ASSERT_EQ(AudioSystemFile::Open(relative.c_str(), &size, &handle), Result::Ok);
    EXPECT_EQ(size, 10u);
    char buffer[16] = {};
    uint32_t read = 0;
    EXPECT_EQ(AudioSystemFile::Read(handle, buffer, 4, &read), Result::Ok);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(AudioSystemFile::Seek(handle, 8), Result::Ok);
    // From offset 8 of 10 only two bytes are left. A read of 4 still delivers them and sets the
    // count to 2, so FileEndOfFile does not mean that nothing was read.
    EXPECT_EQ(AudioSystemFile::Read(handle, buffer, 4, &read), Result::FileEndOfFile);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(AudioSystemFile::Close(handle), Result::Ok);

    EXPECT_EQ(AudioSystemFile::Read(nullptr, buffer, 4, &read), Result::InvalidFileHandle);
    EXPECT_EQ(AudioSystemFile::Seek(nullptr, 0), Result::InvalidFileHandle);
    // Close answers a null handle with another code than Read and Seek do.
    EXPECT_EQ(AudioSystemFile::Close(nullptr), Result::FileError);
    ReportCapture quiet;
    EXPECT_EQ(AudioSystemFile::Open("missing_audio_file.bin", &size, &handle), Result::FileNotFound);
    EXPECT_EQ(quiet.Count(), 0u) << "a missing file is the caller's to report";
}

TEST_F(AudioSystemFileTest, NamesThatLeaveTheDataAreRefusedWithOneError)
{
    // "a/.." leads only back to where it started and is refused all the same, so a ".." part is
    // enough for refusal. "..\\x" shows that a backslash separates parts too.
    const char* refused[] = {"", "/etc/passwd", "../audio_system_file_test.bin", "sounds/../../secret",
                             "a/..", "..\\x"};
    for (const char* name : refused) {
        ReportCapture reports;
        // A marker that is no real handle: a refused Open must leave the caller's variable
        // untouched.
        void* handle = reinterpret_cast<void*>(1);
        EXPECT_EQ(AudioSystemFile::Open(name, nullptr, &handle), Result::FileNotFound) << name;
        EXPECT_EQ(handle, reinterpret_cast<void*>(1)) << name;
        // An assertion that stops the test, since the next line reads the first report.
        ASSERT_EQ(reports.Count(), 1u) << name;
        EXPECT_NE(reports.Reports()[0].text.find(std::string("\"") + name + "\""), std::string::npos) << name;
    }
    // Dots inside names are names.
    void* handle = nullptr;
    EXPECT_EQ(AudioSystemFile::Open("./audio_system_file_test.bin", nullptr, &handle), Result::Ok);
    AudioSystemFile::Close(handle);
}

TEST(AudioErrorString, EachKnownCodeHasItsOwnTextAndOthersShareOne)
{
    std::set<std::string> texts;
    for (int32_t code = 0; code < Result::Count; ++code)
        texts.insert(AudioErrorString(code));
    // A set drops duplicates, so its size reaches Count only if no two codes share a text.
    EXPECT_EQ(texts.size(), size_t(Result::Count));
    const std::string generic = AudioErrorString(-1);
    EXPECT_EQ(texts.count(generic), 0u);
    // The extremes of int32_t make sure that a code is checked against both ends of the range
    // before it selects a text.
    for (const int32_t code : {96, 1000, INT32_MIN, INT32_MAX})
        EXPECT_EQ(AudioErrorString(code), generic) << code;
    EXPECT_NE(std::string(AudioErrorString(80)).find("diagnostic"), std::string::npos);
    EXPECT_NE(std::string(AudioErrorString(80)).find("plugin"), std::string::npos);
}

TEST(AudioCheckResult, ReportsOneErrorNamingTheFileLineCallAndTextAndReturnsTheResult)
{
    ReportCapture reports;
    EXPECT_EQ(AudioCheckResult(0, "file.cpp", 12, "system->Update()"), 0);
    EXPECT_EQ(reports.Count(), 0u);
    // A failing result is returned unchanged, so a call can be wrapped in the check and its result
    // still used.
    EXPECT_EQ(AudioCheckResult(37, "file.cpp", 12, "system->Update()"), 37);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(reports.CountContaining({"file.cpp", "12", "system->Update()", AudioErrorString(37)}), 1u);
}

TEST(ExponentialSmoothingCoefficient, IsOneWithoutATimeAndTheExactPowerOtherwise)
{
    // The exponent 1 / b has no use for a b of zero or below; the answer is then 1 whatever a is.
    for (const float b : {0.0f, -1.0f, -1e-9f})
        EXPECT_EQ(ExponentialSmoothingCoefficient(0.3f, b), 1.0f) << b;
    const std::pair<float, float> cases[] = {{0.5f, 1.0f}, {0.5f, 2.0f},  {0.1f, 10.0f}, {0.99f, 0.5f},
                                             {0.01f, 100.0f}, {0.0f, 3.0f}, {0.9f, 0.01f}, {1.0f, 2.0f}};
    for (const auto& [a, b] : cases) {
        // For a = 0.5 and b = 2 this is 1 - 0.5^0.5, about 0.2929. It is worked out in double as
        // the reference for the float result.
        const double exact = 1.0 - std::pow(1.0 - double(a), 1.0 / double(b));
        EXPECT_NEAR(ExponentialSmoothingCoefficient(a, b), exact, 1e-4) << a << ", " << b;
    }
}

}  // namespace
