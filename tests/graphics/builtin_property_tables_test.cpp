// The built-in property name tables (sizes, aliases, arrays, exact lookups, fallbacks), the
// special-parameter bindings and the device's built-in value block.

#include "graphics/builtin_property_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "graphics/graphics_device.h"
#include "graphics/null_graphics_device.h"

namespace {

// Checks that built-in property names and their indices lead to each other in both directions, for
// special parameters, vectors, matrices and textures. The tables are shared by the whole process:
// SetUp builds them, TearDown destroys them, and lookups find names only in between. A find
// function returns whether the name is known and writes the index through its reference. The last
// test stands outside the fixture and reads the start values of a fresh null device.
class BuiltinTablesTest : public ::testing::Test {
protected:
    void SetUp() override { BuiltinPropertyTables::Build(); }
    void TearDown() override { BuiltinPropertyTables::Destroy(); }
};

using FindFunction = bool (*)(std::string_view, int32_t&);
using NameFunction = const char* (*)(int32_t);

// Holds both directions of one lookup with its size, so that one loop can put every table through
// the same checks.
struct Table {
    const char* kind;
    FindFunction find;
    NameFunction name;
    int32_t count;
};
// Only function addresses and constants are stored here. No lookup runs before SetUp has built the
// tables.
const Table Tables[] = {
    {"special", &FindSpecialParameter, &GetSpecialParameterName, BuiltinSpecialCount},
    {"vector", &FindBuiltinVector, &GetBuiltinVectorName, BuiltinVectorCount},
    {"matrix", &FindBuiltinMatrix, &GetBuiltinMatrixName, BuiltinMatrixCount},
    {"texture", &FindBuiltinTexture, &GetBuiltinTextureName, BuiltinTextureCount},
};

TEST_F(BuiltinTablesTest, EveryNameFindsItsIndexExactlyAndIndicesPastTheEndFallBack)
{
    for (const Table& table : Tables) {
        SCOPED_TRACE(table.kind);
        std::set<std::string> names;
        for (int32_t index = 0; index < table.count; ++index) {
            const std::string name = table.name(index);
            names.insert(name);
            int32_t found = -1;
            EXPECT_TRUE(table.find(name, found)) << name;
            EXPECT_EQ(found, index) << name;
            std::string otherCase = name;
            // Swaps the case of each letter, so the lookup has to tell upper from lower case to
            // refuse the result.
            for (char& c : otherCase)
                c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
            EXPECT_FALSE(table.find(otherCase, found)) << otherCase;
            // A name without its last character may be a built-in name itself, so only finding the
            // same index counts as a failure. The index is read only if the lookup succeeded.
            EXPECT_FALSE(table.find(name.substr(0, name.size() - 1), found) && found == index) << name;
        }
        // The set drops duplicates, so the sizes agree only if no two indices share a name.
        EXPECT_EQ(names.size(), static_cast<size_t>(table.count));
        // The count is one past the last index and -1 lies before the first; both answer the
        // fallback name, never null.
        EXPECT_STREQ(table.name(table.count), BuiltinNameFallback);
        EXPECT_STREQ(table.name(-1), BuiltinNameFallback);
        int32_t found = -1;
        EXPECT_FALSE(table.find("", found));
        EXPECT_FALSE(table.find("zzz_not_built_in", found));
    }
}

TEST_F(BuiltinTablesTest, AliasesAndArraysShareTheIndexOfTheirMainName)
{
    struct Case {
        FindFunction find;
        const char* alias;
        const char* main;
    };
    const Case cases[] = {
        {&FindBuiltinVector, "eg_Light2Color", "eg_LightColor2"},
        {&FindBuiltinVector, "eg_CameraWorldPos", "eg_CameraPosition"},
        {&FindBuiltinVector, "eg_LightColorArray", "eg_LightColor0"},
        {&FindBuiltinMatrix, "eg_ModelViewProjection", "eg_MatrixMVP"},
        {&FindBuiltinMatrix, "eg_LocalToWorld", "eg_ObjectToWorld"},
        {&FindBuiltinMatrix, "eg_WorldToShadowArray", "eg_WorldToShadow0"},
    };
    for (const Case& test : cases) {
        // The two start values differ, so a pair of failed lookups could not pass as equal.
        int32_t aliasIndex = -1;
        int32_t mainIndex = -2;
        EXPECT_TRUE(test.find(test.alias, aliasIndex)) << test.alias;
        EXPECT_TRUE(test.find(test.main, mainIndex)) << test.main;
        EXPECT_EQ(aliasIndex, mainIndex) << test.alias;
    }
    int32_t index = -1;
    ASSERT_TRUE(FindBuiltinVector("eg_LightColor0", index));
    // The length of an array is known at its first index only: eg_LightColor0 answers 8, the
    // element after it answers 1.
    EXPECT_EQ(GetBuiltinVectorCount(index), 8);
    EXPECT_EQ(GetBuiltinVectorCount(index + 1), 1);
    ASSERT_TRUE(FindBuiltinMatrix("eg_WorldToShadow0", index));
    EXPECT_EQ(GetBuiltinMatrixCount(index), 4);
    // An index past the end has a count of 0.
    EXPECT_EQ(GetBuiltinVectorCount(BuiltinVectorCount), 0);
}

TEST_F(BuiltinTablesTest, BuildingTwiceKeepsTheTablesAndDestroyEmptiesThem)
{
    BuiltinPropertyTables::Build();
    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinTexture(GetBuiltinTextureName(3), index));
    EXPECT_EQ(index, 3);
    BuiltinPropertyTables::Destroy();
    // After Destroy a name is no longer found and an index answers the fallback, so neither
    // direction reaches into freed tables.
    EXPECT_FALSE(FindBuiltinTexture("eg_ShadowMap", index));
    EXPECT_STREQ(GetBuiltinTextureName(0), BuiltinNameFallback);
    BuiltinPropertyTables::Build();  // for TearDown
}

TEST_F(BuiltinTablesTest, SpecialParametersBindIntoTheirSlot)
{
    BuiltinParameterBindings bindings;
    bindings.Reset();
    const BuiltinParameterBinding binding{7, 16, 4, 2, 1};
    EXPECT_TRUE(BindSpecialParameter(bindings, GetSpecialParameterName(3), binding));
    // The slot is chosen by the name's index in the special table, here 3. Slot 0 keeps the -1
    // that Reset gives an unbound slot.
    EXPECT_EQ(bindings.slots[3].index, 7);
    EXPECT_EQ(bindings.slots[3].first, 16);
    EXPECT_EQ(bindings.slots[0].index, -1);
    // A vector name is not in the special table, so nothing is bound for it.
    EXPECT_FALSE(BindSpecialParameter(bindings, GetBuiltinVectorName(0), binding));
}

TEST(BuiltinValueBlock, AFreshDeviceHoldsTheStartValues)
{
    GraphicsDevice* device = CreateNullGraphicsDevice();
    const BuiltinValueBlock& block = device->GetBuiltinValues();
    for (const BuiltinTextureSlot& slot : block.textures) {
        const int32_t expected[5] = {0, 0, 1, 0, -1};
        for (int32_t word = 0; word < 5; ++word)
            EXPECT_EQ(slot.words[word], expected[word]);
    }
    for (int32_t index = 0; index < BuiltinVectorCount; ++index) {
        // Vectors 8 to 15 start with the attenuation value in their first component; the others
        // start at zero throughout.
        const bool attenuation = index >= 8 && index <= 15;
        EXPECT_EQ(block.vectors[index][0], attenuation ? BuiltinLightAttenuationStart : 0.0f) << index;
        EXPECT_EQ(block.vectors[index][1] + block.vectors[index][2] + block.vectors[index][3], 0.0f) << index;
    }
    // Matrices start as all zeros, not as the identity.
    for (const Matrix4x4f& matrix : block.matrices)
        for (float element : matrix.data)
            EXPECT_EQ(element, 0.0f);
    // Comes after the last use of block, which may refer into the device.
    DestroyGraphicsDevice(device);
}

}  // namespace
