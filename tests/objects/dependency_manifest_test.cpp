// The dependency manifest's queries over a small graph: name normalisation, byte-wise sorted
// results, cycles, indices without a name or an info, and no query that grows the maps.

#include "objects/dependency_manifest.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "objects/type_registry.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

using Names = std::vector<std::string>;

// Copies into standard strings so that a result can be compared with a plain braced list of names.
Names AsNames(const DependencyManifest::NameList& list) { return Names(list.begin(), list.end()); }

std::vector<uint8_t> BytesOf(const Hash128& hash) { return std::vector<uint8_t>(hash.bytes, hash.bytes + 16); }

// Fills the hash with consecutive bytes, so HashOf(10) holds 10 to 25 and different seeds give
// different hashes.
Hash128 HashOf(uint8_t seed)
{
    Hash128 hash{};
    for (uint32_t index = 0; index < 16; ++index)
        hash.bytes[index] = uint8_t(seed + index);
    return hash;
}

class DependencyManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manifest is produced from its type record, so the type registry has to be finalised
        // first.
        startup.Start(EngineTestStage::TypeRegistryFinalised);
        manifest = static_cast<DependencyManifest*>(
            ProduceObject(&DependencyManifest::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(manifest, nullptr);
    }
    void TearDown() override
    {
        // The manifest goes before the engine services it was created under are stopped.
        NativeObject::Destroy(manifest);
        startup.Stop();
    }

    // Writes straight into the maps and stores the name exactly as given, without lowering it. A
    // null name leaves the index unnamed, while the info is created either way.
    void AddEntry(int32_t index, const char* name, uint8_t hashSeed, std::initializer_list<int32_t> dependencies)
    {
        if (name != nullptr)
            manifest->entryNames.Insert(index, InternedString()).second.Assign(name, Label66);
        DependencyManifest::EntryInfo& info = manifest->GetOrAddInfo(index);
        info.hash = HashOf(hashSeed);
        info.dependencies.assign(dependencies.begin(), dependencies.end());
    }

    // 0 "a" -> 1, 2; 1 "B" -> 3; 2 "c/d" -> 1 (shared); 3 "e" -> 0 (back to the start);
    // 4 "f" -> 9, an index with neither name nor info; 5 "alone" has a name but no info.
    void AddGraph()
    {
        AddEntry(0, "a", 10, {1, 2});
        AddEntry(1, "B", 20, {3});
        AddEntry(2, "c/d", 30, {1});
        AddEntry(3, "e", 40, {0});
        AddEntry(4, "f", 50, {9});
        // Inserted directly because AddEntry would also create an info for the index.
        manifest->entryNames.Insert(5, InternedString()).second.Assign("alone", Label66);
    }

    EngineTestStartup startup;
    DependencyManifest* manifest = nullptr;
};

TEST_F(DependencyManifestTest, StartsEmptyWithItsHandlingFlags)
{
    EXPECT_EQ(manifest->GetHandlingFlags(), 61u);
    EXPECT_EQ(manifest->entryNames.Size(), 0u);
    EXPECT_TRUE(manifest->markedEntries.empty());
    EXPECT_EQ(manifest->entryInfo.Size(), 0u);
    EXPECT_EQ(TypeRegistry::FindByPersistentID(290), &DependencyManifest::typeRecord);
}

TEST_F(DependencyManifestTest, NamesAreFoundLoweredWithForwardSlashes)
{
    AddEntry(7, "assets/textures/rock.png", 70, {});
    ReportCapture reports;
    // The query is lowered and its backslashes turned into forward slashes, which gives the stored
    // "assets/textures/rock.png".
    EXPECT_EQ(BytesOf(manifest->GetHash("Assets\\Textures/ROCK.png")), BytesOf(HashOf(70)));
    EXPECT_EQ(manifest->FindIndex("ASSETS\\TEXTURES\\ROCK.PNG"), 7);
    EXPECT_EQ(reports.Count(), 0u);

    // Stored names are compared as they are: one stored with upper case is never found.
    AddEntry(8, "Upper", 80, {});
    // The query becomes "upper", which does not equal the stored "Upper"; -1 means not found.
    EXPECT_EQ(manifest->FindIndex("Upper"), -1);
}

TEST_F(DependencyManifestTest, AnUnknownNameWarnsOnceAndGivesTheZeroHash)
{
    AddGraph();
    ReportCapture reports;
    EXPECT_EQ(BytesOf(manifest->GetHash("missing")), std::vector<uint8_t>(16, 0));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, 0x200u);
    EXPECT_EQ(reports.CountContaining({"missing"}), 1u);

    // The other queries give an empty result without a report.
    DependencyManifest::NameList out{"stale"};
    manifest->GetDirectDependencies("missing", out);
    EXPECT_TRUE(out.empty());
    out.emplace_back("stale");
    manifest->GetAllDependencies("missing", out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(DependencyManifestTest, ResultsAreSortedByteWise)
{
    AddGraph();
    DependencyManifest::NameList out;
    manifest->GetDirectDependencies("a", out);
    // Upper-case letters have smaller byte values than lower-case ones, so "B" (66) comes before
    // "c/d" (99).
    EXPECT_EQ(AsNames(out), (Names{"B", "c/d"}));
    manifest->GetAllNames(out);
    EXPECT_EQ(AsNames(out), (Names{"B", "a", "alone", "c/d", "e", "f"}));
    // Marked out of order, as "e", "a" and "B", so that the sorted result cannot simply echo the
    // order of the marks.
    manifest->markedEntries = {3, 0, 1};
    manifest->GetMarkedNames(out);
    EXPECT_EQ(AsNames(out), (Names{"B", "a", "e"}));
}

TEST_F(DependencyManifestTest, AllDependenciesFollowCyclesAndLeaveTheEntryOut)
{
    AddGraph();
    DependencyManifest::NameList out;
    manifest->GetAllDependencies("a", out);
    // From index 0 the walk reaches 1 and 2, then 3, whose link leads back to 0. Index 1 is
    // reached twice but listed once, and the starting entry is left out although the cycle returns
    // to it.
    EXPECT_EQ(AsNames(out), (Names{"B", "c/d", "e"}));
    manifest->GetAllDependencies("e", out);
    EXPECT_EQ(AsNames(out), (Names{"B", "a", "c/d"}));

    // The smallest cycle of two entries: each one's result holds only the other.
    AddEntry(10, "x", 1, {11});
    AddEntry(11, "y", 2, {10});
    manifest->GetAllDependencies("x", out);
    EXPECT_EQ(AsNames(out), (Names{"y"}));
    manifest->GetAllDependencies("y", out);
    EXPECT_EQ(AsNames(out), (Names{"x"}));
}

// Indices without a name read as the empty name, an entry without info as no dependencies,
// and none of the read-only queries inserts either.
TEST_F(DependencyManifestTest, QueriesNeverGrowTheMaps)
{
    AddGraph();
    // Index 4 is named "f"; index 12 has neither a name nor an info, so a lookup that inserts on a
    // miss would show up in the sizes below.
    manifest->markedEntries = {4, 12};
    const uint32_t names = manifest->entryNames.Size();
    const uint32_t infos = manifest->entryInfo.Size();

    DependencyManifest::NameList out;
    manifest->GetDirectDependencies("f", out);
    EXPECT_EQ(AsNames(out), (Names{""}));
    manifest->GetAllDependencies("f", out);
    // Index 9 is listed under the empty name, and the walk ends there because it has no info to
    // follow.
    EXPECT_EQ(AsNames(out), (Names{""}));
    manifest->GetDirectDependencies("alone", out);
    EXPECT_TRUE(out.empty());
    manifest->GetAllDependencies("alone", out);
    EXPECT_TRUE(out.empty());
    // The name is found but has no info, so the hash is zero just as for an unknown name.
    EXPECT_EQ(BytesOf(manifest->GetHash("alone")), std::vector<uint8_t>(16, 0));
    manifest->GetMarkedNames(out);
    EXPECT_EQ(AsNames(out), (Names{"", "f"}));

    EXPECT_EQ(manifest->entryNames.Size(), names);
    EXPECT_EQ(manifest->entryInfo.Size(), infos);
    manifest->GetAllNames(out);
    // No empty name appears here, so neither 9 nor 12 gained an entry from the queries above.
    EXPECT_EQ(AsNames(out), (Names{"B", "a", "alone", "c/d", "e", "f"}));
}

TEST_F(DependencyManifestTest, GetOrAddInsertsAtTheSortedPosition)
{
    AddEntry(2, "two", 2, {});
    AddEntry(6, "six", 6, {});
    // Index 4 is absent, so an empty name is added; index 6 exists and keeps its name.
    EXPECT_STREQ(manifest->GetOrAddName(4), "");
    EXPECT_STREQ(manifest->GetOrAddName(6), "six");
    EXPECT_TRUE(manifest->GetOrAddInfo(0).dependencies.empty());
    EXPECT_EQ(manifest->GetOrAddInfo(6).hash.bytes[0], 6);

    // The keys are read in stored order, which shows that 4 went between 2 and 6 and that 0 went
    // to the front, not to the end.
    std::vector<int32_t> nameKeys, infoKeys;
    for (const auto& entry : manifest->entryNames.Entries())
        nameKeys.push_back(entry.first);
    for (const auto& entry : manifest->entryInfo.Entries())
        infoKeys.push_back(entry.first);
    EXPECT_EQ(nameKeys, (std::vector<int32_t>{2, 4, 6}));
    EXPECT_EQ(infoKeys, (std::vector<int32_t>{0, 2, 6}));
}

}  // namespace
