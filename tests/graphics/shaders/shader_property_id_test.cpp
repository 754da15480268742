// Shader property ids: user ids in order of first conversion, the tagged built-in ids, the
// reserved empty name, conversions recorded before start-up, the name-hash search and two
// threads meeting on one new name.

#include "graphics/shaders/shader_property_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <string>
#include <thread>
#include <vector>

#include "core/hash/crc32.h"
#include "graphics/builtin_property_tables.h"
#include "graphics/shaders/shader_property_registry_generation.h"

namespace {

// Every test starts and ends without a registry: ids are process state.
class ShaderPropertyIdTest : public ::testing::Test {
protected:
    void SetUp() override { CleanupShaderPropertyIds(); }
    void TearDown() override { CleanupShaderPropertyIds(); }
};

TEST_F(ShaderPropertyIdTest, UserIdsCountUpInFirstConversionOrderAndRepeatsMoveNothing)
{
    EXPECT_EQ(ShaderPropertyNameToID("first"), 0);
    EXPECT_EQ(ShaderPropertyNameToID("second"), 1);
    EXPECT_EQ(ShaderPropertyNameToID("first"), 0);
    EXPECT_EQ(ShaderPropertyNextUserId(), 2);
    EXPECT_STREQ(ShaderPropertyIDToName(1), "second");
    // A tag-0 id never given out, and the empty id, give the reserved text, which gives -1.
    EXPECT_STREQ(ShaderPropertyIDToName(2), NoShaderPropertyName);
    EXPECT_STREQ(ShaderPropertyIDToName(NoShaderPropertyId), NoShaderPropertyName);
    EXPECT_EQ(ShaderPropertyNameToID(NoShaderPropertyName), NoShaderPropertyId);
    EXPECT_EQ(ShaderPropertyNameToID(""), NoShaderPropertyId);
    EXPECT_EQ(ShaderPropertyNextUserId(), 2);
}

TEST_F(ShaderPropertyIdTest, EachStartOfTheRegistryHasItsOwnGeneration)
{
    EXPECT_EQ(ShaderPropertyRegistryGeneration(), 0u) << "down";
    EXPECT_EQ(ShaderPropertyNameToID("kept"), 0);
    const uint32_t first = ShaderPropertyRegistryGeneration();
    EXPECT_NE(first, 0u) << "a conversion starts the registry";
    InitShaderPropertyIds();
    EXPECT_EQ(ShaderPropertyRegistryGeneration(), first) << "a start of a running registry changes nothing";
    CleanupShaderPropertyIds();
    EXPECT_EQ(ShaderPropertyRegistryGeneration(), 0u);
    // The next start gives the old id to another name: an id kept across starts is recognised by
    // its generation.
    EXPECT_EQ(ShaderPropertyNameToID("other"), 0);
    EXPECT_NE(ShaderPropertyRegistryGeneration(), first);
    EXPECT_NE(ShaderPropertyRegistryGeneration(), 0u);
}

TEST_F(ShaderPropertyIdTest, BuiltinNamesAndAliasesGiveTaggedIdsThatNameThePrimary)
{
    InitShaderPropertyIds();
    const char* primary = GetBuiltinVectorName(5);
    EXPECT_EQ(ShaderPropertyNameToID(primary), static_cast<ShaderPropertyId>(0x40000000u + 5));
    // An alias converts to the id of its index, which names the index's primary name.
    const ShaderPropertyId alias = ShaderPropertyNameToID("eg_Light0Color");
    EXPECT_EQ(alias, static_cast<ShaderPropertyId>(0x40000000u + 16));
    EXPECT_STREQ(ShaderPropertyIDToName(alias), GetBuiltinVectorName(16));
    EXPECT_STRNE(GetBuiltinVectorName(16), "eg_Light0Color");
    for (int32_t index = 0; index < BuiltinVectorCount; ++index) {
        const std::string name = GetBuiltinVectorName(index);
        const ShaderPropertyId id = ShaderPropertyNameToID(name);
        EXPECT_EQ(id, static_cast<ShaderPropertyId>(0x40000000u + uint32_t(index))) << name;
        EXPECT_EQ(ShaderPropertyIDToName(id), name);
    }
    EXPECT_EQ(ShaderPropertyNameToID(GetBuiltinMatrixName(3)), static_cast<ShaderPropertyId>(0x80000003u));
    EXPECT_EQ(ShaderPropertyNameToID(GetBuiltinTextureName(21)), static_cast<ShaderPropertyId>(0xC0000015u));
    // Built-ins take no user id.
    EXPECT_EQ(ShaderPropertyNextUserId(), 0);
    EXPECT_STREQ(ShaderPropertyIDToName(static_cast<ShaderPropertyId>(0x40000000u + uint32_t(BuiltinVectorCount))),
                 BuiltinNameFallback);
}

TEST_F(ShaderPropertyIdTest, ConversionsBeforeStartUpResolveInOrderToTheIdsTheyWouldHaveGot)
{
    // More than the 500 a fixed list would hold: the list grows and drops nothing.
    constexpr int32_t Count = 700;
    std::vector<std::string> names;
    for (int32_t index = 0; index < Count; ++index)
        names.push_back("deferred" + std::to_string(index % 650));  // 50 repeats at the end
    std::vector<ShaderPropertyId> ids(Count, NoShaderPropertyId);
    for (int32_t index = 0; index < Count; ++index)
        ConvertShaderPropertyIdInto(&ids[size_t(index)], names[size_t(index)].c_str());
    BuiltinPropertyTables::Build();
    const std::string matrixName = GetBuiltinMatrixName(0);
    StaticShaderPropertyId builtin(matrixName.c_str());
    for (const ShaderPropertyId id : ids)
        ASSERT_EQ(id, NoShaderPropertyId);
    EXPECT_FALSE(ShaderPropertyIdsStarted());

    InitShaderPropertyIds();
    for (int32_t index = 0; index < Count; ++index)
        EXPECT_EQ(ids[size_t(index)], index % 650) << index;
    EXPECT_EQ(builtin.Get(), static_cast<ShaderPropertyId>(0x80000000u));
    EXPECT_EQ(ShaderPropertyNextUserId(), 650);
    EXPECT_EQ(ShaderPropertyNameToID("after start-up"), 650);

    // After start-up a conversion into a location is made at once.
    ShaderPropertyId direct = NoShaderPropertyId;
    ConvertShaderPropertyIdInto(&direct, "deferred3");
    EXPECT_EQ(direct, 3);
}

TEST_F(ShaderPropertyIdTest, TheNameHashSearchAnswersTheLastOfSharingNamesInByteOrder)
{
    // Find two names whose 28-bit hashes agree (a birthday search).
    std::unordered_map<uint32_t, std::string> seen;
    std::string earlier;
    std::string later;
    for (uint32_t index = 0; later.empty(); ++index) {
        ASSERT_LT(index, 2000000u) << "no shared hash found";
        char name[32];
        std::snprintf(name, sizeof(name), "q%08x", index * 2654435761u);
        const auto [found, inserted] = seen.emplace(ShaderPropertyNameHash(name), name);
        if (!inserted) {
            earlier = std::min(found->second, std::string(name));
            later = std::max(found->second, std::string(name));
        }
    }
    EXPECT_EQ(ShaderPropertyNameHash(earlier.c_str()), Crc32OfCString(earlier.c_str()) & 0x0FFFFFFFu);
    // Converted in the other order, so the answer follows the names, not the ids.
    const ShaderPropertyId laterId = ShaderPropertyNameToID(later);
    const ShaderPropertyId earlierId = ShaderPropertyNameToID(earlier);
    EXPECT_EQ(FindShaderPropertyIdByNameHash(ShaderPropertyNameHash(earlier.c_str())), laterId);
    EXPECT_NE(earlierId, laterId);
    EXPECT_EQ(FindShaderPropertyIdByNameHash(ShaderPropertyNameHash("never converted")), NoShaderPropertyId);
    EXPECT_TRUE(ShaderPropertyIdLessByName(earlierId, laterId));
    EXPECT_FALSE(ShaderPropertyIdLessByName(laterId, earlierId));
}

TEST_F(ShaderPropertyIdTest, ThreadsConvertingOneNewNameGetOneIdAndTheCounterGrowsByOne)
{
    InitShaderPropertyIds();
    for (int32_t round = 0; round < 20; ++round) {
        const std::string name = "shared" + std::to_string(round);
        const int32_t before = ShaderPropertyNextUserId();
        std::vector<ShaderPropertyId> got(8, NoShaderPropertyId);
        std::vector<std::thread> threads;
        for (size_t thread = 0; thread < got.size(); ++thread)
            threads.emplace_back([&, thread] { got[thread] = ShaderPropertyNameToID(name); });
        for (std::thread& thread : threads)
            thread.join();
        for (const ShaderPropertyId id : got)
            EXPECT_EQ(id, before);
        EXPECT_EQ(ShaderPropertyNextUserId(), before + 1);
    }
}

}  // namespace
