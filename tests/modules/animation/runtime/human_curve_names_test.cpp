/*
 * Checks the table of humanoid curve names in both directions, index to text and hash to index,
 * along with the built-in name hashes. Texts and hashes must be unique for the reverse lookup to
 * work, and the numbering must keep its blocks, since other code addresses curves by plain index.
 * The last test looks names up from several threads at once.
 */
#include "modules/animation/runtime/human_curve_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/runtime/human_tables.h"

namespace {

TEST(HumanCurveNamesTest, HashesFindTheirIndices)
{
    HumanCurveNames::Init();
    EXPECT_EQ(HumanCurveNames::IndexFromHash(Crc32OfCString(HumanCurveNames::Name(0))), 0);
    // 154 closes the seventh translation triple: 134 + 3 * 6 + 2.
    EXPECT_EQ(HumanCurveNames::IndexFromHash(Crc32OfCString(HumanCurveNames::Name(154))), 154);
    EXPECT_EQ(HumanCurveNames::IndexFromHash(Crc32OfCString("no such curve")), -1);
    // A second Init keeps the same content.
    const std::string before = HumanCurveNames::Name(77);
    // before holds its own copy of the text, so the comparison still means something if Init
    // rewrites the table.
    HumanCurveNames::Init();
    EXPECT_EQ(HumanCurveNames::Name(77), before);
}

TEST(HumanCurveNamesTest, TextsAndHashesArePairwiseDistinctAndFitTheirSlots)
{
    // Sets drop duplicates, so a size equal to Count proves that no two entries match.
    std::set<std::string> texts;
    std::set<uint32_t> hashes;
    for (int32_t index = 0; index < HumanCurveNames::Count; ++index) {
        const char* name = HumanCurveNames::Name(index);
        EXPECT_GT(std::strlen(name), 0u) << index;
        // 127 characters and the terminating zero fill 128 bytes.
        EXPECT_LE(std::strlen(name), 127u) << index;
        texts.insert(name);
        hashes.insert(HumanCurveNames::HashOf(index));
        EXPECT_EQ(HumanCurveNames::IndexFromHash(HumanCurveNames::HashOf(index)), index);
    }
    EXPECT_EQ(texts.size(), size_t(HumanCurveNames::Count));
    EXPECT_EQ(hashes.size(), size_t(HumanCurveNames::Count));

    // Built-in hashes get a set of their own; an overlap with the curve hashes is not tested.
    std::set<uint32_t> builtins;
    for (int32_t index = 0; index < BuiltinNameHashes::Count; ++index)
        builtins.insert(BuiltinNameHashes::HashOf(index));
    EXPECT_EQ(builtins.size(), size_t(BuiltinNameHashes::Count));
}

TEST(HumanCurveNamesTest, TheLayoutFollowsTheNumbering)
{
    const std::string goalBone = HumanTables::BodyBoneName(HumanTables::GoalBone(0));
    // rfind from position 0 is a prefix test. Each goal takes seven curves, three for position and
    // four for rotation, so goal 0 covers 14 to 20 and four goals end at 41, just before the body
    // DoF.
    for (int32_t index = 14; index <= 20; ++index)
        EXPECT_EQ(std::string(HumanCurveNames::Name(index)).rfind(goalBone, 0), 0u) << index;
    EXPECT_EQ(std::string(HumanCurveNames::Name(14)), goalBone + "T.x");
    EXPECT_EQ(std::string(HumanCurveNames::Name(20)), goalBone + "Q.w");
    EXPECT_EQ(std::string(HumanCurveNames::Name(42)), HumanTables::BodyDofName(0));
    EXPECT_EQ(std::string(HumanCurveNames::Name(93)), HumanTables::BodyDofName(51));
    // Four curves per finger: finger 2, DoF 3 is 94 + 8 + 3 = 105. Only the first hand prefix is
    // checked.
    for (int32_t finger = 0; finger < 5; ++finger) {
        for (int32_t dof = 0; dof < 4; ++dof) {
            const std::string expected = std::string(HumanCurveNameTexts::HandPrefixes[0]) +
                                         HumanTables::FingerName(finger) + "." + HumanTables::FingerDofName(dof);
            EXPECT_EQ(HumanCurveNames::Name(94 + 4 * finger + dof), expected);
        }
    }
    // Three curves per bone, of which the x is checked: k = 2 lands on 140.
    for (int32_t k = 0; k < 7; ++k) {
        const std::string bone = HumanTables::BodyBoneName(HumanTables::TranslationDofBone(k));
        EXPECT_EQ(std::string(HumanCurveNames::Name(134 + 3 * k)), bone + "TDOF.x");
    }
    // The position tag of the goal names is built-in name 0.
    EXPECT_EQ(BuiltinNameHashes::HashOf(0), Crc32OfCString(HumanCurveNameTexts::PositionTag));
    EXPECT_EQ(BuiltinNameHashes::HashOf(1), Crc32OfCString(HumanCurveNameTexts::RotationTag));
}

TEST(HumanCurveNamesTest, FirstLookupsFromSeveralThreadsAgree)
{
    // Index 13 is the last root curve, right before the goals begin at 14.
    const uint32_t hash = Crc32OfCString("RootQ.w");
    // -2 is neither an index nor the -1 of a failed lookup, so an unwritten answer shows. The
    // vector has its full size before any thread starts, and each thread writes only its own
    // element.
    std::vector<int32_t> answers(4, -2);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = HumanCurveNames::IndexFromHash(hash); });
    // Joining comes before the answers are read, and a std::thread destroyed while still joinable
    // would end the process.
    for (std::thread& thread : threads)
        thread.join();
    for (const int32_t answer : answers)
        EXPECT_EQ(answer, 13);
}

}  // namespace
