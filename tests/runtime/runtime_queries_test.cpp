/*
 * Checks the small queries of the runtime: fixed answers, the table of platform names at and
 * beyond its bounds, and a flag that is asked from whichever audio module is installed at the time
 * of the call.
 */
#include "runtime/runtime_queries.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/services/module_interface_slots.h"

namespace {

TEST(RuntimeQueries, FixedAnswers)
{
    EXPECT_EQ(GetCachedPlatformValue(), 2);
    // Asked twice so that the repeated call has to give the same answer as the first.
    EXPECT_EQ(GetCachedPlatformValue(), 2);
    for (int32_t kind = -1; kind <= 7; ++kind)
        EXPECT_EQ(IsSplashKindInRange(kind), kind >= 3 && kind <= 5) << kind;
    EXPECT_FALSE(GetFixedPlatformText().empty());
}

TEST(RuntimeQueries, FortyDistinctPlatformNamesAndEmptyOutsideThem)
{
    std::set<std::string> names;
    for (int32_t value = 0; value < PlatformEnumNameCount; ++value) {
        const CoreString name = GetPlatformEnumName(value);
        EXPECT_FALSE(name.empty()) << value;
        names.insert(name.c_str());
    }
    // The set drops duplicates, so a size of 40 also proves that no two names are equal.
    EXPECT_EQ(names.size(), 40u);
    for (int32_t value : {-1, 40, 1000})
        EXPECT_TRUE(GetPlatformEnumName(value).empty()) << value;
}

TEST(RuntimeQueries, AudioFlagComesFromTheAudioModule)
{
    struct Audio : AudioModuleInterface {
        void PrepareForSceneChange() override {}
        bool QueryScriptFlag() override { return answer; }
        bool answer = true;
    } audio;
    EXPECT_FALSE(QueryAudioInterfaceFlag());
    SetAudioModuleInterface(&audio);
    EXPECT_TRUE(QueryAudioInterfaceFlag());
    audio.answer = false;
    EXPECT_FALSE(QueryAudioInterfaceFlag());
    // The module is a local object, so the slot must be emptied before it goes out of scope.
    SetAudioModuleInterface(nullptr);
}

}  // namespace
