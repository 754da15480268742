/*
 * Checks where a screen capture may be written, using folders created on disk but taking no
 * picture. The fixture points the data folder and XDG_DATA_HOME into a temporary directory and
 * derives the persistent folder from them. One test hands paths straight to the path function; the
 * other goes through the script call and inspects the request left pending. That request, the data
 * folder and the environment variable belong to the whole process, so they are cleared or restored
 * after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/log/report.h"
#include "files/file_system.h"
#include "render/bindings/render_bindings.h"
#include "render/screen_capture.h"
#include "runtime/per_user_folders.h"
#include "runtime/project_settings.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// The data folder and the user's data home in a folder of the test's own, and project settings
// naming the company and product of the persistent data folder made under it; the file system
// when none runs.
class ScreenCaptureBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("capture_paths_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "data");
        // The text is copied because setenv may invalidate the pointer. The flag tells an unset
        // variable from an empty one, so that TearDown can unset it again.
        const char* old = std::getenv("XDG_DATA_HOME");
        hadDataHome = old != nullptr;
        if (hadDataHome)
            oldDataHome = old;
        setenv("XDG_DATA_HOME", (folder / "home").c_str(), 1);
        madeFileSystem = !FileSystem::IsCreated();
        if (madeFileSystem)
            FileSystem::Create();
        oldDataFolder = FileSystem::GetDataFolder();
        FileSystem::SetDataFolder((folder / "data").c_str());
        settings = Produce<ProjectSettings>();
        settings->companyName = "Maker";
        settings->productName = "Game";
        SetGlobalManager(ProjectSettings::Slot, settings);
        // Has to come after the environment variable, both names and the slot are set, since the
        // path is built from them.
        persistent = GetPersistentDataFolder().c_str();
        ScreenCapture::DropPendingRequest();
    }
    void TearDown() override
    {
        ScreenCapture::DropPendingRequest();
        // The slot is emptied before the settings are destroyed, so that it never points at a dead
        // object.
        SetGlobalManager(ProjectSettings::Slot, nullptr);
        NativeObject::Destroy(settings);
        FileSystem::SetDataFolder(oldDataFolder.c_str());
        if (madeFileSystem)
            FileSystem::Destroy();
        if (hadDataHome)
            setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(folder);
        RenderBindingsTest::TearDown();
    }

    std::filesystem::path folder;
    bool madeFileSystem = false;
    bool hadDataHome = false;
    std::string oldDataHome;
    CoreString oldDataFolder;
    ProjectSettings* settings = nullptr;
    std::string persistent;
};

}  // namespace

TEST_F(ScreenCaptureBindingsTest, CapturesAreWrittenOnlyInsideTheApplicationsFolders)
{
    // The expected paths below are built on this folder, so the test stops here if it lies
    // elsewhere.
    ASSERT_EQ(persistent, (folder / "home" / "Maker" / "Game").string());
    const std::string data = (folder / "data").string();
    struct Case {
        std::string path;
        std::string written;  // "" when refused
    };
    // Relative paths land in the persistent folder; absolute ones must lie inside it or the data
    // folder. Segments that are "..", "." or empty are refused even where the result would stay
    // inside, as in "shots//shot.png". The data folder with an "x" appended shares the prefix but
    // is another folder, and a folder alone names no file.
    const Case cases[] = {
        {"shot.png", persistent + "/shot.png"},
        {"shots/one.png", persistent + "/shots/one.png"},
        {persistent + "/shot.png", persistent + "/shot.png"},
        {data + "/shots/two.png", data + "/shots/two.png"},
        {"../shot.png", ""},
        {"shots/../../shot.png", ""},
        {"./shot.png", ""},
        {"shots//shot.png", ""},
        {"", ""},
        {"/etc/shot.png", ""},
        {data + "/../shot.png", ""},
        {data + "x/shot.png", ""},
        {data, ""},
        {data + "/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderBindings::ScreenCapturePath(c.path).c_str(), c.written) << c.path;
}

TEST_F(ScreenCaptureBindingsTest, ARequestIsClampedInScaleAndARefusedPathCapturesNothing)
{
    Call<void>("Engine.Core.ApplicationInfo::CaptureScreen", Text("shot.png"), int32_t(40));
    ASSERT_TRUE(ScreenCapture::HasPendingRequest());
    // The factor is held between 0 and 16: 40 becomes 16 and the -3 below becomes 0, neither with
    // a report.
    EXPECT_EQ(ScreenCapture::PendingFactor(), 16);
    EXPECT_EQ(ScreenCapture::PendingPath().c_str(), persistent + "/shot.png");
    Call<void>("Engine.Core.ApplicationInfo::CaptureScreen", Text("shot.png"), int32_t(-3));
    EXPECT_EQ(ScreenCapture::PendingFactor(), 0);
    EXPECT_EQ(reports.Count(), 0u);

    // Drops the accepted request, so that a pending one in the loop could come only from a refused
    // path.
    ScreenCapture::DropPendingRequest();
    for (ScriptStringArg refused : {Text("/tmp/shot.png"), Text("../shot.png"), NullText()}) {
        reports.Clear();
        Call<void>("Engine.Core.ApplicationInfo::CaptureScreen", refused, int32_t(1));
        EXPECT_FALSE(ScreenCapture::HasPendingRequest());
        // An assertion, because the next line indexes the first report.
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    }
}
