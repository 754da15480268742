// Program sets: variant scores and the choice they make, the cache and its key, variants that
// fail on the device, sets without programs, and removal with its generation.

#include "graphics/shaders/shader_program_set.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <thread>

#include "graphics/shaders/shader_program.h"
#include "tests/graphics/shaders/shader_program_test_support.h"

namespace {

using ShaderProgramSetTest = ShaderProgramDeviceTest;

// Releases the set at the end of the scope with no null check, since Create returns a set even for
// an empty list of descriptions. Copies would release the same set twice.
struct SetHolder {
    ShaderProgramSet* set;
    ~SetHolder() { set->Release(); }
    ShaderProgramSet* operator->() const { return set; }
};

// Builds a set from names. Lookup registers a name it has not seen, so tests can use any word, and
// the indices depend on which test names came first.
ShaderKeywordSet Keywords(std::initializer_list<const char*> names)
{
    ShaderKeywordSet set;
    for (const char* name : names)
        set.Enable(uint32_t(ShaderNameTable::Lookup(name)));
    return set;
}

TEST_F(ShaderProgramSetTest, TheBestScoreWinsAndTiesGoToTheEarlierVariant)
{
    const ShaderKeywordSet requested = Keywords({"KA", "KB"});
    EXPECT_EQ(ScoreVariant(requested, Keywords({"KA"})), 1);
    EXPECT_EQ(ScoreVariant(requested, Keywords({"KA", "KB"})), 2);
    // Each requested keyword the variant has adds 1 and each one it has beyond the request takes
    // off 16: 2 - 16 = -14. A requested keyword that the variant lacks costs nothing, which is why
    // KA alone still scored 1 above.
    EXPECT_EQ(ScoreVariant(requested, Keywords({"KA", "KB", "KC"})), -14);
    EXPECT_EQ(ScoreVariant(Keywords({}), Keywords({"KA"})), -16);

    struct Case {
        std::vector<std::vector<const char*>> variants;
        std::vector<const char*> requested;
        int32_t chosen;
    };
    // The first row scores 1, 2 and -14, so index 1 wins. In the second, -16 loses to 0. In the
    // third both score 1 and the earlier one stays. With no variants at all the answer is -1.
    const Case cases[] = {
        {{{"KA"}, {"KA", "KB"}, {"KA", "KB", "KC"}}, {"KA", "KB"}, 1},
        {{{"KA"}, {}}, {}, 1},
        {{{"KA"}, {"KB"}}, {"KA", "KB"}, 0},
        {{{"KC", "KD"}}, {"KA"}, 0},  // a bad fit is still a fit
        {{}, {"KA"}, -1},
    };
    for (const Case& test : cases) {
        DynamicArray<ShaderKeywordSet> sets(Label68);
        for (const auto& names : test.variants) {
            ShaderKeywordSet set;
            for (const char* name : names)
                set.Enable(uint32_t(ShaderNameTable::Lookup(name)));
            sets.PushBack(set);
        }
        ShaderKeywordSet requested;
        for (const char* name : test.requested)
            requested.Enable(uint32_t(ShaderNameTable::Lookup(name)));
        const DynamicArray<ShaderKeywordSet> none(Label68);
        EXPECT_EQ(ShaderProgramSet::FindBestMatch(requested, sets, none), test.chosen);
    }
}

TEST_F(ShaderProgramSetTest, TheCacheKeyIsXxh32OfTheSetWithTheFixedSeed)
{
    const ShaderKeywordSet sets[] = {Keywords({}), Keywords({"KA"}), Keywords({"KA", "KB", "KC"})};
    // The expected value is computed with the library over all 32 bytes of the set, so a change of
    // seed, length or word order in the engine's hash shows up here.
    for (const ShaderKeywordSet& set : sets)
        EXPECT_EQ(HashKeywordSet(set), XXH32(set.words, 32, 0x9747B287u));
    // The seed is part of the key: another seed gives another hash for the same set.
    EXPECT_NE(HashKeywordSet(sets[1]), XXH32(sets[1].words, 32, 0));
}

TEST_F(ShaderProgramSetTest, LookupsChooseOnceCacheTheAnswerAndSkipFailedVariants)
{
    // For a request of KA and KB these score 1, 2 and 0, so the failing variant is the first
    // choice and the one with KA the second.
    const std::vector<SubProgramDescription> descriptions = {
        Description({"KA"}),
        Description({"KA", "KB"}, ShaderProgramTestMaker::FailByte),
        Description({}),
    };
    SetHolder set{ShaderProgramSet::Create(descriptions, 0, 0, nullptr, nullptr)};
    ASSERT_EQ(set->GetProgramCount(), 3u);
    // The first program's device program is made at creation.
    EXPECT_NE(set->GetProgramAt(0)->GetDeviceProgram(), nullptr);

    const ShaderKeywordSet requested = Keywords({"KA", "KB"});
    ShaderKeywordSet failedSet;
    int32_t status = -1;
    // The failing lookup still returns the program it chose, with the status and keyword set that
    // tell the caller what failed; a non-null result alone is no proof of success.
    ShaderProgram* failed = set->GetProgram(requested, &failedSet, &status);
    EXPECT_EQ(failed, set->GetProgramAt(1));
    EXPECT_EQ(status, ShaderProgramStatus::DeviceProgramFailed);
    EXPECT_EQ(failedSet, requested);
    EXPECT_EQ(set->GetCacheSize(), 0u);  // a failure is not cached

    // The same request again: the failed set is now skipped, so the next best score, 1 for KA, is
    // chosen.
    ShaderProgram* next = set->GetProgram(requested, nullptr, &status);
    EXPECT_EQ(next, set->GetProgramAt(0));
    EXPECT_EQ(status, ShaderProgramStatus::Ok);
    EXPECT_TRUE(next->HasValidDeviceProgram());
    // The maker counts the device programs it is asked for, so an unchanged count shows that the
    // repeated lookup was answered without making one.
    const int32_t calls = ShaderProgramTestMaker::calls;
    EXPECT_EQ(set->GetProgram(requested, nullptr, &status), next);
    EXPECT_EQ(ShaderProgramTestMaker::calls, calls);
    EXPECT_EQ(set->GetCacheSize(), 1u);

    // Every variant failed: null, and null is cached.
    set->MarkFailed(Keywords({"KA"}));
    set->MarkFailed(Keywords({}));
    const ShaderKeywordSet other = Keywords({"KC"});
    EXPECT_EQ(set->GetProgram(other, nullptr, &status), nullptr);
    EXPECT_EQ(set->GetCacheSize(), 2u);
    EXPECT_EQ(set->GetFailedKeywordSets().size(), 3u);

    // Every keyword at once is a set like any other.
    ShaderKeywordSet every;
    // Sets all 256 bits, including indices that have no name, as the request is only compared and
    // hashed by its bits.
    for (uint32_t& word : every.words)
        word = ~0u;
    EXPECT_EQ(set->GetProgram(every, nullptr, &status), nullptr);
    EXPECT_EQ(set->GetCacheSize(), 3u);
}

TEST_F(ShaderProgramSetTest, ProgramsThatFailAtCreationAreNotKept)
{
    // The failing variant comes first because the first device program is made during creation, so
    // its failure is known before Create returns.
    const std::vector<SubProgramDescription> descriptions = {Description({}, ShaderProgramTestMaker::FailByte),
                                                             Description({"KA"})};
    SetHolder set{ShaderProgramSet::Create(descriptions, 1, 0, nullptr, nullptr)};
    // The failed variant moves out of the programs and into the failed list, and the remaining one
    // is enough for the set to count as having programs.
    EXPECT_EQ(set->GetProgramCount(), 1u);
    EXPECT_EQ(set->GetFailedKeywordSets().size(), 1u);
    EXPECT_TRUE(set->HasPrograms());
    EXPECT_EQ(set->GetStage(), 1);
}

TEST_F(ShaderProgramSetTest, OnTheNullDeviceNothingFails)
{
    UseDevice(GraphicsDeviceType::Null);
    // A set made on the null device must answer with its program and an Ok status, so code that
    // checks the status works there unchanged.
    SetHolder set{ShaderProgramSet::Create({Description({})}, 0, 0, nullptr, nullptr)};
    int32_t status = -1;
    EXPECT_EQ(set->GetProgram(Keywords({}), nullptr, &status), set->GetProgramAt(0));
    EXPECT_EQ(status, ShaderProgramStatus::Ok);
}

TEST_F(ShaderProgramSetTest, ASetWithoutStateOrProgramsAnswersNullWithoutCaching)
{
    // No descriptions and a state value of -1, which stands for none here.
    SetHolder empty{ShaderProgramSet::Create({}, 2, -1, nullptr, nullptr)};
    int32_t status = -1;
    EXPECT_EQ(empty->GetProgram(Keywords({"KA"}), nullptr, &status), nullptr);
    // Caching null now would hide a later change of the set, so the answer is worked out anew
    // until a state value is given.
    EXPECT_EQ(empty->GetCacheSize(), 0u);
    EXPECT_FALSE(empty->HasPrograms());
    // With a state value the empty answer is cached.
    empty->SetStateValue(3);
    EXPECT_EQ(empty->GetProgram(Keywords({"KA"}), nullptr, &status), nullptr);
    EXPECT_EQ(empty->GetCacheSize(), 1u);
}

TEST_F(ShaderProgramSetTest, RemovingKeywordSetsChoosesAgainAndRaisesTheGeneration)
{
    SetHolder set{ShaderProgramSet::Create({Description({"KA"}), Description({}), Description({"KB"})}, 0, 0,
                                           nullptr, nullptr)};
    const ShaderKeywordSet requested = Keywords({"KA"});
    EXPECT_EQ(set->GetProgram(requested, nullptr, nullptr)->GetKeywords(), Keywords({"KA"}));
    const uint32_t generation = set->GetGeneration();
    // One match is enough: KZ is not in the set, KA is.
    EXPECT_TRUE(set->ContainsAnyKeywordSet({Keywords({"KZ"}), Keywords({"KA"})}));
    // Counted as a difference, because earlier work on this device may have destroyed programs
    // too.
    const size_t destroys = device->CountOf(60);
    set->RemoveKeywordSets({Keywords({"KA"})});
    EXPECT_EQ(device->CountOf(60) - destroys, 1u);  // its device program went with it
    EXPECT_FALSE(set->ContainsAnyKeywordSet({Keywords({"KA"})}));
    EXPECT_EQ(set->GetGeneration(), generation + 1);
    // Cached answers may point at the program just removed, so the whole cache is dropped with it.
    EXPECT_EQ(set->GetCacheSize(), 0u);
    ASSERT_EQ(set->GetProgramCount(), 2u);
    EXPECT_EQ(set->GetKeywordSetAt(0), Keywords({"KB"}));  // the last variant took the freed place
    // For KA the remaining variants score -16 for KB and 0 for the one without keywords, so the
    // latter now answers, although it stands second.
    EXPECT_EQ(set->GetProgram(requested, nullptr, nullptr)->GetKeywords(), Keywords({}));
}

TEST_F(ShaderProgramSetTest, KeywordsFiveToSevenAreFlagged)
{
    SubProgramDescription plain = Description({});
    SubProgramDescription six = Description({});
    // Set by index and not by name, because the flag is about positions 5 to 7 in the set,
    // whatever they are called.
    six.keywordSet.Enable(6);
    SetHolder without{ShaderProgramSet::Create({plain}, 0, 0, nullptr, nullptr)};
    without->ComputeKeywordFlag();
    EXPECT_FALSE(without->UsesKeywords5To7());
    SetHolder with{ShaderProgramSet::Create({plain, six}, 0, 0, nullptr, nullptr)};
    // The flag is computed by this separate step over all variants, and one that uses such a
    // keyword is enough to raise it.
    with->ComputeKeywordFlag();
    EXPECT_TRUE(with->UsesKeywords5To7());
}

TEST_F(ShaderProgramSetTest, ConcurrentLookupsAgree)
{
    UseNullDevice();
    SetHolder set{ShaderProgramSet::Create({Description({"KA"}), Description({"KB"}), Description({})}, 0, 0,
                                           nullptr, nullptr)};
    // Built before the threads start, so they do not touch the keyword table. The first three
    // requests match the variants in order.
    const ShaderKeywordSet requests[] = {Keywords({"KA"}), Keywords({"KB"}), Keywords({}), Keywords({"KC"})};
    std::vector<std::thread> threads;
    // The threads count mismatches in an atomic and the test checks the sum once after the join,
    // instead of asserting in each thread.
    std::atomic<int32_t> wrong{0};
    for (int32_t thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int32_t round = 0; round < 200; ++round)
                for (uint32_t index = 0; index < 4; ++index) {
                    ShaderProgram* program = set->GetProgram(requests[index], nullptr, nullptr);
                    // KC matches no variant: KA and KB score -16 each and the empty one 0, so its
                    // index 2 is expected.
                    const uint32_t expected = index == 3 ? 2 : index;
                    if (program != set->GetProgramAt(expected))
                        ++wrong;
                }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // The cache is keyed by the request: the empty set and KC share a program but take two
    // entries, and threads that miss at the same time add no duplicates.
    EXPECT_EQ(set->GetCacheSize(), 4u);
}

}  // namespace
