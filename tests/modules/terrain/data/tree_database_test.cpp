// The tree instance edits: validation of positions and prototype indices, adding with the
// height snap, removal around a point, and replacing one instance.

#include "modules/terrain/data/tree_database.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/data/terrain_change_flags.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the tree instance edits through a fake owner that records the notifications it receives,
// so the tests can assert both the stored list and what the owner was told. Each test builds its
// own Forest, which wires that owner to a heightmap and a tree database with two prototypes,
// making 0 and 1 the valid indices. Some tests push instances straight into the list, which skips
// the index check of AddInstance and sends the owner nothing they have to clear.
class RecordingOwner : public TerrainDataOwner {
public:
    void NotifyUsers(uint32_t changeMask) override { masks.push_back(changeMask); }
    void NotifyTreeInstanceChanged(int32_t index) override { changedInstances.push_back(index); }
    int32_t OwnerInstanceId() const override { return 7; }
    const char* OwnerName() const override { return "Forest"; }
    std::vector<uint32_t> masks;
    std::vector<int32_t> changedInstances;
};

TreePlacement At(float x, float y, float z, int32_t prototype)
{
    TreePlacement tree;
    tree.position[0] = x;
    tree.position[1] = y;
    tree.position[2] = z;
    tree.prototypeIndex = prototype;
    return tree;
}

// Declaration order matters: members are constructed top to bottom, and the heightmap and trees
// take the addresses of those before them.
struct Forest {
    RecordingOwner owner;
    Heightmap heightmap{&owner};
    TreeDatabase trees{&owner, &heightmap};
    Forest()
    {
        TreeSpecies species[2];
        trees.SetPrototypes(species, 2);
        // Drops whatever setup recorded, so a test sees only the masks its own edits cause.
        owner.masks.clear();
    }
};

TEST(TreeDatabase, ValidationClampsPositionsAndRemovesMissingPrototypesWithOneErrorEach)
{
    Forest f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Of the six, the first and third survive. Index 7 occurs three times yet is reported once,
    // and -1 adds the second report.
    for (const TreePlacement& tree : {At(1.5f, -0.2f, 0.5f, 0), At(0.1f, 0.1f, 0.1f, 7), At(nan, 2.0f, 0.3f, 1),
                                      At(0.2f, 0.2f, 0.2f, 7), At(0.3f, 0.3f, 0.3f, 7), At(0.4f, 0.4f, 0.4f, -1)})
        f.trees.Instances().PushBack(tree);
    ReportCapture reports;
    f.trees.ValidateInstances();
    ASSERT_EQ(f.trees.Instances().Size(), 2u);
    const TreePlacement& first = f.trees.Instances()[0];
    EXPECT_EQ(first.position[0], 1.0f);
    EXPECT_EQ(first.position[1], 0.0f);
    EXPECT_EQ(first.position[2], 0.5f);
    EXPECT_EQ(f.trees.Instances()[1].position[0], 0.0f) << "NaN clamps to 0";
    EXPECT_EQ(f.trees.Instances()[1].position[1], 1.0f);
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.CountContaining({"prototype 7"}), 1u);
    EXPECT_EQ(reports.CountContaining({"prototype -1"}), 1u);
    EXPECT_EQ(reports.Reports()[0].context, 7);
}

TEST(TreeDatabase, AddingChecksTheIndexAndSnapsToTheTerrainHeight)
{
    Forest f;
    f.heightmap.SetResolution(33);
    f.heightmap.SetSize(Vector3f(100.0f, 50.0f, 100.0f));
    std::vector<float> heights(33 * 33, 0.25f);
    f.heightmap.SetHeights(0, 0, 33, 33, heights.data(), false);
    // Heightmap edits share this owner, and the final check compares the whole list of masks.
    f.owner.masks.clear();
    {
        ReportCapture reports;
        EXPECT_FALSE(f.trees.AddInstance(At(0.5f, 0.0f, 0.5f, 2)));
        EXPECT_EQ(reports.CountContaining({"2"}), 1u);
        EXPECT_TRUE(f.trees.Instances().Empty());
        EXPECT_TRUE(f.owner.masks.empty());
    }
    // The given height 0.9 is replaced by the sampled 0.25, a fraction of the terrain height
    // rather than 0.25 * 50 = 12.5.
    EXPECT_TRUE(f.trees.AddInstance(At(0.5f, 0.9f, 0.5f, 1)));
    ASSERT_EQ(f.trees.Instances().Size(), 1u);
    EXPECT_NEAR(f.trees.Instances()[0].position[1], 0.25f, 1e-4f);
    EXPECT_EQ(f.owner.masks, std::vector<uint32_t>{TerrainChangeFlags::TreesChanged});
}

TEST(TreeDatabase, RemovalTakesOnlyThePrototypeWithinTheRadius)
{
    // From (0.5, 0.5) the trees lie at distances 0, 0.1 and about 0.57. Radius 0 still takes the
    // tree exactly at the point, and prototype -1 matches every prototype.
    const struct {
        float radius;
        int32_t prototype;
        int32_t removed;
    } cases[] = {{0.0f, -1, 1}, {0.0f, 1, 0}, {0.15f, -1, 2}, {0.15f, 0, 1}, {1.0f, -1, 3}};
    for (const auto& c : cases) {
        Forest f;
        for (const TreePlacement& tree : {At(0.5f, 0, 0.5f, 0), At(0.6f, 0, 0.5f, 1), At(0.9f, 0, 0.9f, 1)})
            f.trees.Instances().PushBack(tree);
        EXPECT_EQ(f.trees.RemoveInstances(0.5f, 0.5f, c.radius, c.prototype), c.removed) << c.radius << " " << c.prototype;
        EXPECT_EQ(f.trees.Instances().Size(), uint32_t(3 - c.removed));
        // One notification covers the whole call, however many trees went, and removing none sends
        // nothing.
        EXPECT_EQ(f.owner.masks.size(), c.removed > 0 ? 1u : 0u);
    }
}

TEST(TreeDatabase, ReplacingOneInstanceTellsWhichAndRefusesAnIndexOutside)
{
    Forest f;
    f.trees.Instances().PushBack(At(0.1f, 0, 0.1f, 0));
    TreePlacement replacement = At(0.2f, 0.3f, 0.4f, 1);
    replacement.scratchDistance = 9.0f;
    EXPECT_TRUE(f.trees.SetInstance(0, replacement));
    EXPECT_EQ(f.trees.Instances()[0].scratchDistance, 9.0f);
    EXPECT_EQ(f.owner.changedInstances, std::vector<int32_t>{0});
    // With one instance stored, 1 is the first index past the end.
    EXPECT_FALSE(f.trees.SetInstance(1, replacement));
    EXPECT_FALSE(f.trees.SetInstance(-1, replacement));
    EXPECT_EQ(f.owner.changedInstances.size(), 1u);
}

}  // namespace
