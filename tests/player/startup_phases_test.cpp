// The two start-up phases over data folders made from the sample: a wrong-class core manager
// fails phase 1 with the loader's text in the error box and the log; a second start-up file
// without its preload object fails phase 2 with the fixed text in the log and no error box.

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/text/format_string.h"
#include "files/file_system.h"
#include "objects/global_manager_table.h"
#include "render/renderers/render_class_transfers.h"
#include "render/render_classes.h"
#include "runtime/global_manager_loading.h"
#include "runtime/preload_data.h"
#include "tests/runtime/engine_sequence_fixture.h"
#include "tools/object_file_image.h"

namespace {

std::vector<std::string> errorBoxes;
std::vector<std::string> logLines;

bool KeepLine(int32_t, const char* format, va_list arguments)
{
    char line[1024];
    vsnprintf(line, sizeof(line), format, arguments);
    logLines.push_back(line);
    return true;
}

bool DeviceCreated() { return true; }

bool LogHas(const std::string& text)
{
    for (const std::string& line : logLines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

class StartupPhasesTest : public EngineSequenceTest {
protected:
    void SetUp() override
    {
        EngineSequenceTest::SetUp();
        EngineSequenceSlots& slots = GetEngineSequenceSlots();
        slots.RegisterRenderClasses = &RegisterRenderClasses;
        slots.RegisterRenderClassTransfers = &RegisterRenderClassTransfers;
        slots.CreateGraphicsDevice = &DeviceCreated;
        GetApplicationShellSlots() = ApplicationShellSlots{};
        GetApplicationShellSlots().ShowErrorBox = [](const char* text) { errorBoxes.push_back(text); };
        errorBoxes.clear();
        logLines.clear();
        Log::SetPrintHook(&KeepLine);
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
    }
    void TearDown() override
    {
        Log::SetPrintHook(nullptr);
        GetApplicationShellSlots() = ApplicationShellSlots{};
        EngineSequenceTest::TearDown();
        FileSystem::DeleteRecursive(folder.c_str());
    }

    void CopySample(const char* name)
    {
        CoreString bytes;
        ASSERT_TRUE(FileSystem::ReadAllBytes(bytes, (std::string(ENGINE_SAMPLE_FOLDER) + "/" + name).c_str()));
        ASSERT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), (folder + "/" + name).c_str()));
    }
    // A version-17 file of one object of the class at the local id, without data fields.
    void WriteSingleObjectFile(const char* name, int32_t classId, int64_t localId)
    {
        ObjectFileLayout layout(17, false);
        layout.fieldTrees = false;
        ObjectFileType type;
        type.classId = classId;
        layout.types.push_back(type);
        layout.AddObject(localId, 0, std::vector<uint8_t>(12, 0));
        const std::vector<uint8_t> file = layout.Build();
        ASSERT_TRUE(FileSystem::WriteAllBytes(file.data(), file.size(), (folder + "/" + name).c_str()));
    }

    char folderBuffer[64] = "/tmp/startup_phases_test_XXXXXX";
    std::string folder;
};

}  // namespace

TEST_F(StartupPhasesTest, TheSamplePassesBothPhases)
{
    for (const char* name : {DataFolderNames::GlobalManagersFile, DataFolderNames::SecondStartupFile})
        CopySample(name);
    ASSERT_TRUE(EnginePhase1(folder.c_str(), folder.c_str()));
    EXPECT_TRUE(EnginePhase2(0));
    EXPECT_TRUE(errorBoxes.empty());
}

TEST_F(StartupPhasesTest, WrongClassCoreManagerFailsPhaseOneWithTheLoadersText)
{
    // The preload class where the project settings belong (slot 0, local id 1).
    WriteSingleObjectFile(DataFolderNames::GlobalManagersFile, PreloadData::PersistentId, 1);
    EXPECT_FALSE(EnginePhase1(folder.c_str(), folder.c_str()));
    const std::string text = "Global manager slot 0 does not hold an object of class ProjectSettings";
    ASSERT_EQ(errorBoxes.size(), 1u);
    EXPECT_EQ(errorBoxes[0], text);
    EXPECT_TRUE(LogHas(text));
    // The object of another class does not stay in the slot, where the typed accessor would
    // hand it out as project settings.
    EXPECT_EQ(GetGlobalManager(0), nullptr);
}

TEST_F(StartupPhasesTest, SecondFileWithoutItsPreloadObjectFailsPhaseTwoInTheLogOnly)
{
    CopySample(DataFolderNames::GlobalManagersFile);
    // The second start-up file holds a preload object, but not at local id 1.
    WriteSingleObjectFile(DataFolderNames::SecondStartupFile, PreloadData::PersistentId, 7);
    ASSERT_TRUE(EnginePhase1(folder.c_str(), folder.c_str()));
    EXPECT_FALSE(EnginePhase2(0));
    EXPECT_TRUE(LogHas(GlobalManagerLoading::MissingPreloadText));
    EXPECT_TRUE(errorBoxes.empty());
}
