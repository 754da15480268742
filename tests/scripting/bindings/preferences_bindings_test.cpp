/*
 * Runs the script preference calls against a real store in a temporary folder and checks them
 * partly through the native Preferences functions. Set-up points the configuration variable at a
 * new folder before it installs the process services, and tear-down uninstalls them before the
 * folder is removed. The deletion tests also follow the cleared event, whose listener records into
 * static vectors what it saw at each stage.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/services/preferences.h"
#include "core/services/preferences_cleared_event.h"
#include "core/services/process_service_slots.h"
#include "files/file_system.h"
#include "runtime/process_services.h"
#include "tests/scripting/bindings/binding_fixture.h"
#include "tests/support/environment_snapshot.h"

namespace {

// The store lives under a temporary configuration folder of each test.
class PreferencesBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/preferences_bindings_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        // A file system may already exist; only one created here is destroyed in TearDown.
        if (!FileSystem::IsCreated()) {
            FileSystem::Create();
            madeFileSystem = true;
        }
        InstallProcessServices();
        ASSERT_NE(GetPreferenceStoreSlots().DeleteAll, nullptr);
    }
    // Undoes set-up in reverse: the services go while the file system and the folder are still
    // there.
    void TearDown() override
    {
        UninstallProcessServices();
        if (madeFileSystem)
            FileSystem::Destroy();
        std::filesystem::remove_all(folder);
        BindingTest::TearDown();
    }

    // Notes the stage and whether the key was there at it.
    static void Listener(int32_t stage)
    {
        seen.push_back(stage);
        keyAtStage.push_back(Preferences::HasKey("kept"));
    }

    // Built with the fixture, so it exists before SetUp changes the variable, and as a member it
    // outlasts TearDown.
    const EnvironmentSnapshot environment{"XDG_CONFIG_HOME", "HOME"};
    std::string folder;
    bool madeFileSystem = false;
    // Static because Listener has no instance to write to. The contents survive from one test to
    // the next, so a test clears both vectors before it registers the listener.
    static inline std::vector<int32_t> seen;
    static inline std::vector<bool> keyAtStage;
};

// Gives the float's exact bit pattern, so a comparison also tells apart values that == takes as
// equal, such as 0 and -0.
uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

}  // namespace

TEST_F(PreferencesBindingsTest, AbsentKeysGiveTheDefaults)
{
    EXPECT_EQ(Call<int32_t>("Engine.Core.Preferences::GetInt", Text("none"), 42), 42);
    EXPECT_EQ(Call<float>("Engine.Core.Preferences::GetFloat", Text("none"), 2.5f), 2.5f);
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.Preferences::GetString", Text("none"), Text("fallback"))),
              "fallback");
    // The three reads above must not have stored their defaults under the key.
    EXPECT_FALSE(Call<int32_t>("Engine.Core.Preferences::HasKey", Text("none")));
}

TEST_F(PreferencesBindingsTest, ValuesRoundTripExactly)
{
    EXPECT_TRUE(Call<int32_t>("Engine.Core.Preferences::SetInt", Text("int"), -7));
    EXPECT_TRUE(Call<int32_t>("Engine.Core.Preferences::SetFloat", Text("float"), 0.1f));
    // The text holds a non-ASCII letter, an equals sign and a line break, which a plain key=value
    // line could not carry unescaped.
    EXPECT_TRUE(Call<int32_t>("Engine.Core.Preferences::SetString", Text("text"), Text("ä=\n")));
    EXPECT_EQ(Call<int32_t>("Engine.Core.Preferences::GetInt", Text("int"), 0), -7);
    // 0.1f has no exact binary form, so a store that wrote too few digits would return a
    // neighbouring float with other bits.
    EXPECT_EQ(Bits(Call<float>("Engine.Core.Preferences::GetFloat", Text("float"), 0.0f)), Bits(0.1f));
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.Preferences::GetString", Text("text"), Text(""))), "ä=\n");
    // A text that is not a whole float reads as the default.
    Preferences::SetText("float", "0.5x");
    // Parsing only the leading number would give 0.5 here instead of 3.
    EXPECT_EQ(Call<float>("Engine.Core.Preferences::GetFloat", Text("float"), 3.0f), 3.0f);

    Call<void>("Engine.Core.Preferences::DeleteKey", Text("int"));
    EXPECT_FALSE(Call<int32_t>("Engine.Core.Preferences::HasKey", Text("int")));
    EXPECT_TRUE(Call<int32_t>("Engine.Core.Preferences::HasKey", Text("text")));
    EXPECT_EQ(Raised(), "");
}

TEST_F(PreferencesBindingsTest, DeletingAllTellsTheListenersAroundIt)
{
    Preferences::SetInt("kept", 1);
    PreferencesClearedEvent::Listeners* listeners = PreferencesClearedEvent::Ensure();
    ASSERT_NE(listeners, nullptr);
    seen.clear();
    keyAtStage.clear();
    listeners->Register(&Listener);
    Call<void>("Engine.Core.Preferences::DeleteAll");
    // The list is reached through static functions and can outlive this test, so the listener must
    // not stay in it.
    listeners->Unregister(&Listener);
    // Stage 0 comes while the key is still there and stage 1 after it has gone.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(keyAtStage, (std::vector<bool>{true, false}));
    EXPECT_FALSE(Preferences::HasKey("kept"));
}

TEST_F(PreferencesBindingsTest, DeletingAllWithoutListenersMakesTheListAndDeletesEveryKey)
{
    Preferences::SetInt("a", 1);
    Preferences::SetText("b", "two");
    Call<void>("Engine.Core.Preferences::DeleteAll");
    // The call itself must leave a list behind, even though nobody registered a listener.
    EXPECT_NE(PreferencesClearedEvent::Get(), nullptr);
    EXPECT_FALSE(Preferences::HasKey("a"));
    EXPECT_FALSE(Preferences::HasKey("b"));
    EXPECT_EQ(reports.Count(), 0u);
}
