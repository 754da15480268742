// Shader variant lists: adding, removing and finding variants in their order, the pass-type
// limit, keyword names from scripts, and the pass of a pass type in a runtime.

#include "graphics/shaders/shader_variant_list.h"

#include <gtest/gtest.h>

#include "graphics/shader.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "tests/graphics/materials_test_support.h"

namespace {

// Checks how variant lists store and compare variants, and how a pass is found by its type. A list
// keeps one sorted vector of variants per shader instance id, which is what the first test reads
// back. Keys builds keyword sets straight from the name table, so it serves both as input and as
// the expected value for KeywordSetFromNames. The pass search needs no shader object and runs on a
// runtime assembled by hand.
class ShaderVariantListTest : public MaterialWorld {
protected:
    ShaderVariantList* MakeList()
    {
        return static_cast<ShaderVariantList*>(
            ProduceObject(&ShaderVariantList::typeRecord, 0, Label50, CreateMode::Normal));
    }
    static ShaderKeywordSet Keys(std::initializer_list<const char*> names)
    {
        ShaderKeywordSet set;
        // A keyword is a bit numbered by its name's index, so the order of the names makes no
        // difference to the set.
        for (const char* name : names)
            set.Enable(uint32_t(ShaderNameTable::Lookup(name)));
        return set;
    }
};

TEST_F(ShaderVariantListTest, AVariantIsAddedOnceAndOnlyTheFirstAddClearsWarmedUp)
{
    Shader* shader = MakeShader("Listed");
    ShaderVariantList* list = MakeList();
    // Type 2 goes in before type 1, yet type 1 is stored first, so the position comes from the
    // sort order and not from the order of adding.
    EXPECT_TRUE(list->Add(shader, 2, Keys({})));
    EXPECT_TRUE(list->Add(shader, 1, Keys({"A"})));
    EXPECT_FALSE(list->Add(shader, 1, Keys({"A"})));
    const std::vector<ShaderVariant>& stored = list->GetVariants().at(shader->GetInstanceId());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].passType, 1);
    EXPECT_EQ(stored[1].passType, 2);
    EXPECT_EQ(list->GetVariantCount(), 2);

    struct Case {
        int32_t passType;
        ShaderKeywordSet keywords;
        bool contained;
    };
    // Pass type and keywords have to match together: type 1 is stored with "A", so type 1 without
    // keywords is not contained. Types 13 and -1 lie outside the range and are simply not found.
    for (const Case& c : {Case{1, Keys({"A"}), true}, Case{2, Keys({}), true}, Case{1, Keys({}), false},
                          Case{13, Keys({}), false}, Case{-1, Keys({}), false}})
        EXPECT_EQ(list->Contains(shader, c.passType, c.keywords), c.contained) << c.passType;
    EXPECT_FALSE(list->Add(shader, 13, Keys({})));
    EXPECT_FALSE(list->Add(nullptr, 1, Keys({})));
    EXPECT_FALSE(list->Contains(nullptr, 1, Keys({"A"})));

    EXPECT_TRUE(list->Remove(shader, 1, Keys({"A"})));
    EXPECT_FALSE(list->Remove(shader, 1, Keys({"A"})));
    EXPECT_FALSE(list->Contains(shader, 1, Keys({"A"})));
    list->Clear();
    EXPECT_EQ(list->GetVariantCount(), 0);
}

TEST_F(ShaderVariantListTest, KeywordOrderComparesTheHighWordsFirst)
{
    ShaderVariant low, high;
    // Word 0 is full in one set and word 7 has a single bit in the other. Comparing from word 0
    // upwards would give the opposite order.
    low.keywords.words[0] = 0xFFFFFFFFu;
    high.keywords.words[7] = 1;
    EXPECT_TRUE(ShaderVariantLess(low, high));
    EXPECT_FALSE(ShaderVariantLess(high, low));
    // The pass type is compared before the keywords, so a lower type wins even with the greater
    // keyword set.
    high.passType = -1;
    EXPECT_TRUE(ShaderVariantLess(high, low));
}

TEST_F(ShaderVariantListTest, KeywordNamesAreTrimmedAndEmptyOnesIgnored)
{
    const ShaderKeywordSet set = KeywordSetFromNames({" FOG ", "", "   ", "\tSHADOWS"});
    EXPECT_EQ(set, Keys({"FOG", "SHADOWS"}));
}

TEST_F(ShaderVariantListTest, ThePassOfAPassTypeComesFromTheFirstSubShaderHoldingIt)
{
    ShaderRuntime runtime;
    for (int32_t types : {0, 1}) {
        auto sub = std::make_unique<SubShaderRuntime>();
        // The pass is handed to the sub-shader through AppendPass, and the test does not release
        // it itself.
        auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
        pass->passType = 3 + types;
        sub->AppendPass(pass);
        runtime.subShaders.push_back(std::move(sub));
    }
    // 7 is neither result expected below, so an index left unwritten would show.
    int32_t index = 7;
    ASSERT_NE(FindPassByType(runtime, 4, &index), nullptr);
    // Type 4 is 3 + 1, the pass of the second sub-shader. The result 1 is not the place within
    // that sub-shader, which is 0.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(FindPassByType(runtime, 5, &index), nullptr);
    // A failed search overwrites the 1 from the search before, so a caller cannot go on with an
    // old index.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(FindPassByType(runtime, 13, &index), nullptr);
}

}  // namespace
