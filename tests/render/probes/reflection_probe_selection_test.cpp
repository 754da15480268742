// The choice of reflection probes for a renderer: from a snapshot (the node path) and from the
// live probes (the weighted list), their order, the blend factor and box projection.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "render/probes/reflection_probe_selection.h"
#include "tests/render/probes/reflection_probe_test_support.h"

namespace {

using Mode = ReflectionProbeSelection::Mode;

// A snapshot of box probes given as {centre, extents, importance}.
struct BoxProbe {
    Vector3f centre;
    // Half sizes, as in AABB: extents of 1 give a box 2 wide.
    Vector3f extents;
    // Equal by default, so boxes that leave it out are ordered by volume and nearness.
    int32_t importance = 1;
    float boxProjection = 0.0f;
};

// Builds the snapshot by hand, without a manager or live probes. boxBounds and boxSlots are
// parallel arrays, so both get one element per box in the same order.
ReflectionProbeSnapshot MakeSnapshot(const std::vector<BoxProbe>& boxes)
{
    ReflectionProbeSnapshot snapshot(LabelTempThread);
    // Both default entries get the sky's id, because the sky can fill the first entry of a record
    // or just the second.
    snapshot.defaultData.entries[0].textureId = 99;
    snapshot.defaultData.entries[1].textureId = 99;
    for (uint32_t i = 0; i < boxes.size(); ++i) {
        snapshot.boxBounds.PushBack(AABB{boxes[i].centre, boxes[i].extents});
        ProbeSlot slot;
        // The id is slot + 1, so a test can tell from a record which slot was chosen.
        slot.textureId = int32_t(i) + 1;
        slot.position = boxes[i].centre;
        slot.boxProjection = boxes[i].boxProjection;
        slot.importance = boxes[i].importance;
        snapshot.boxSlots.PushBack(slot);
    }
    return snapshot;
}

// Returns a new record for each call. A forcedSlot of -1 leaves the choice to the overlap; a slot
// number forces that probe.
ReflectionProbeData Select(const ReflectionProbeSnapshot& snapshot, const AABB& bounds, Mode mode,
                           int32_t forcedSlot = -1, int32_t forcedImportance = -1)
{
    ReflectionProbeData data;
    SelectNodeReflectionProbes(snapshot, bounds, forcedSlot, forcedImportance, mode, data);
    return data;
}

// Spans -1 to 1 on each axis, so its volume is 8; the factors expected below are shares of that 8.
const AABB UnitRenderer{Vector3f{0, 0, 0}, Vector3f{1, 1, 1}};

TEST(ReflectionProbeSelectionTest, WithoutProbesOrOverlapsTheNodeGetsTheSky)
{
    const ReflectionProbeSnapshot empty = MakeSnapshot({});
    EXPECT_EQ(Select(empty, UnitRenderer, Mode::BlendProbes).entries[0].textureId, 99);
    // The box spans x from 49 to 51, far from the renderer, which ends at 1.
    const ReflectionProbeSnapshot away = MakeSnapshot({{{50, 0, 0}, {1, 1, 1}}});
    const ReflectionProbeData data = Select(away, UnitRenderer, Mode::BlendProbes);
    EXPECT_EQ(data.entries[0].textureId, 99);
    EXPECT_EQ(data.blendFactor, 0.0f);
}

TEST(ReflectionProbeSelectionTest, OneProbeOverHalfTheRendererBlendsWithTheSkyOnlyInMode2)
{
    // The probe covers x in [0, 2] of the renderer's [-1, 1]: half its volume.
    const ReflectionProbeSnapshot snapshot = MakeSnapshot({{{1, 0, 0}, {1, 1, 1}}});
    struct Case {
        Mode mode;
        float factor;
    };
    // The overlap is 1 * 2 * 2 = 4 of the renderer's 8, so the mode that blends with the sky gives
    // 0.5. The other two give a lone probe the factor 1 however little it covers.
    for (const Case& c : {Case{Mode::BlendProbesAndSkybox, 0.5f}, Case{Mode::BlendProbes, 1.0f},
                          Case{Mode::Simple, 1.0f}}) {
        SCOPED_TRACE(int(c.mode));
        const ReflectionProbeData data = Select(snapshot, UnitRenderer, c.mode);
        EXPECT_EQ(data.entries[0].textureId, 1);
        EXPECT_EQ(data.entries[1].textureId, 99) << "the second entry is the sky's";
        EXPECT_FLOAT_EQ(data.blendFactor, c.factor);
    }
}

TEST(ReflectionProbeSelectionTest, ProbesAreOrderedByImportanceThenVolumeThenNearness)
{
    struct Case {
        const char* name;
        std::vector<BoxProbe> boxes;
        // The texture id of the expected winner, 1 or 2; the loser's id is then 3 minus it.
        int32_t firstTexture;
    };
    // Each case sets one rule against the weaker ones. The first two swap the same boxes, so slot
    // order cannot explain the result. In the third, a volume of 1 beats 0.125 although its centre
    // is farther away; in the last, importance 3 beats 1 although its volume is 0.008 against 8.
    const Case cases[] = {
        // Equal volumes inside the renderer's box: the one whose centre is nearer wins.
        {"equal, the second nearer", {{{0.5f, 0, 0}, {0.25f, 0.25f, 0.25f}}, {{0.1f, 0, 0}, {0.25f, 0.25f, 0.25f}}}, 2},
        {"equal, the first nearer", {{{0.1f, 0, 0}, {0.25f, 0.25f, 0.25f}}, {{0.5f, 0, 0}, {0.25f, 0.25f, 0.25f}}}, 1},
        {"larger volume", {{{0.1f, 0, 0}, {0.25f, 0.25f, 0.25f}}, {{0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}}}, 2},
        {"higher importance", {{{0, 0, 0}, {1, 1, 1}, 1}, {{0.5f, 0, 0}, {0.1f, 0.1f, 0.1f}, 3}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReflectionProbeSnapshot snapshot = MakeSnapshot(c.boxes);
        const ReflectionProbeData data = Select(snapshot, UnitRenderer, Mode::BlendProbes);
        EXPECT_EQ(data.entries[0].textureId, c.firstTexture);
        EXPECT_EQ(data.entries[1].textureId, 3 - c.firstTexture);
    }
}

// Of many candidates only the first two in the order reach the record, wherever they stand in
// the snapshot: every arrangement of four probes of importances 1 to 4 gives the probes of 4 and 3.
TEST(ReflectionProbeSelectionTest, TheFirstTwoOfManyCandidatesInAnySnapshotOrder)
{
    // Has to start in ascending order: next_permutation returns false after the last arrangement,
    // so another start would skip some of the 24.
    std::vector<int32_t> importances = {1, 2, 3, 4};
    do {
        std::vector<BoxProbe> boxes;
        // The boxes are identical, which leaves importance as the only difference between the
        // probes.
        for (int32_t importance : importances)
            boxes.push_back({{0, 0, 0}, {1, 1, 1}, importance});
        const ReflectionProbeSnapshot snapshot = MakeSnapshot(boxes);
        const ReflectionProbeData data = Select(snapshot, UnitRenderer, Mode::BlendProbes);
        // Texture ids are slot + 1.
        const auto slotOf = [&](int32_t importance) {
            // For the order {3, 1, 4, 2}, importance 4 stands at index 2 and gives id 3, and
            // importance 3 stands at index 0 and gives id 1.
            return int32_t(std::find(importances.begin(), importances.end(), importance) - importances.begin()) + 1;
        };
        EXPECT_EQ(data.entries[0].textureId, slotOf(4));
        EXPECT_EQ(data.entries[1].textureId, slotOf(3));
    } while (std::next_permutation(importances.begin(), importances.end()));
}

// Snapshots of more probes than the selection looks at in one go (it takes them in blocks): each
// renderer gets the two meeting probes of the highest importances, wherever they stand, with the
// blend factor of exactly those two. Every importance differs, so importance alone decides.
TEST(ReflectionProbeSelectionTest, ManyProbesGiveTheTwoMeetingProbesOfTheHighestImportances)
{
    // A fixed seed, so that a failing node comes back on the next run with the same standard
    // library; the distributions and shuffle may give other values with another one.
    std::mt19937 random(86);
    std::uniform_real_distribution<float> place(0.0f, 40.0f);
    std::uniform_real_distribution<float> size(2.0f, 8.0f);
    // Three counts around 64 and one beyond twice that, so that a probe lost at the edge of a
    // block of such a size would show.
    for (const uint32_t probeCount : {63u, 64u, 65u, 150u}) {
        SCOPED_TRACE(probeCount);
        std::vector<int32_t> importances(probeCount);
        // The values 0 to probeCount - 1, shuffled: no two are equal, so the order never falls
        // back on volume or nearness.
        std::iota(importances.begin(), importances.end(), 0);
        std::shuffle(importances.begin(), importances.end(), random);
        std::vector<BoxProbe> boxes;
        for (uint32_t i = 0; i < probeCount; ++i) {
            const float s = size(random);
            // The calls stand in braces, which C++ evaluates from left to right. As arguments in
            // parentheses their order would be open, and the boxes could differ between compilers.
            boxes.push_back({{place(random), place(random), place(random)}, {s, s, s}, importances[i]});
        }
        const ReflectionProbeSnapshot snapshot = MakeSnapshot(boxes);
        uint32_t withTwo = 0;
        for (int32_t node = 0; node < 200; ++node) {
            const AABB renderer{Vector3f{place(random), place(random), place(random)}, Vector3f{1.5f, 1.5f, 1.5f}};
            std::vector<uint32_t> meeting;
            // The expected answer comes from a plain search over all the probes, with none of the
            // selection's blocks, and is then sorted by falling importance.
            for (uint32_t i = 0; i < probeCount; ++i)
                if (ProbeOverlapVolume(snapshot.boxBounds[i], renderer) > 0.0f)
                    meeting.push_back(i);
            std::sort(meeting.begin(), meeting.end(),
                      [&](uint32_t a, uint32_t b) { return importances[a] > importances[b]; });
            const ReflectionProbeData data = Select(snapshot, renderer, Mode::BlendProbesAndSkybox);
            if (meeting.empty()) {
                EXPECT_EQ(data.entries[0].textureId, 99);
                // With no probe met, the record holds the sky and there is no first probe for the
                // checks below.
                continue;
            }
            const uint32_t first = meeting[0];
            const bool two = meeting.size() >= 2;
            withTwo += two ? 1 : 0;
            ASSERT_EQ(data.entries[0].textureId, int32_t(first) + 1) << "node " << node;
            // With one meeting probe, the second entry falls back to the sky.
            ASSERT_EQ(data.entries[1].textureId, two ? int32_t(meeting[1]) + 1 : 99) << "node " << node;
            const float firstVolume = ProbeOverlapVolume(snapshot.boxBounds[first], renderer);
            const float secondVolume = two ? ProbeOverlapVolume(snapshot.boxBounds[meeting[1]], renderer) : 0.0f;
            // The second probe's importance and box come before the first's. When there is no
            // second, importance -1, MissingSecondBox and volume 0 stand for it.
            const float expected = ProbeBlendFactor(
                renderer, two ? importances[meeting[1]] : -1,
                two ? snapshot.boxBounds[meeting[1]] : ReflectionProbeSelection::MissingSecondBox,
                snapshot.boxBounds[first], firstVolume, importances[first], secondVolume, Mode::BlendProbesAndSkybox);
            // Compared exactly, since the same function is given the same values; a tolerance
            // could hide a factor worked out from another pair.
            EXPECT_EQ(data.blendFactor, expected) << "node " << node;
        }
        // Keeps the test from passing on renderers that meet one probe or none, where the choice
        // of the second is never put to the test.
        EXPECT_GT(withTwo, 10u) << "renderers that meet two probes or more";
    }
}

TEST(ReflectionProbeSelectionTest, BlendFactorsFollowImportanceAndContainment)
{
    const AABB renderer{Vector3f{}, Vector3f{1, 1, 1}};  // volume 8
    const AABB inner{Vector3f{}, Vector3f{0.5f, 0.5f, 0.5f}};
    const AABB outer{Vector3f{}, Vector3f{2, 2, 2}};
    // Spans x from 2 to 4, so it is neither inside inner or outer nor around them.
    const AABB side{Vector3f{3, 0, 0}, Vector3f{1, 1, 1}};
    struct Case {
        const char* name;
        // The fields follow the parameters of ProbeBlendFactor, where the second probe's
        // importance and box stand before the first's; -1 means there is no second probe.
        int32_t secondImportance;
        AABB second;
        AABB first;
        // The overlap volume of the first probe; w2 is that of the second. The cases set both by
        // hand, so they need not match the boxes, which matter here for which lies inside which.
        float w1;
        int32_t firstImportance;
        float w2;
        Mode mode;
        float expected;
    };
    // The factor is the share of the first probe. If it is more important or lies inside the
    // second, that is w1 / 8; if the second is more important or lies inside the first, 1 - w2 /
    // 8. With neither inside, it is 2 / (2 + 6). Without a second probe, mode 2 gives 16 / 8 = 2,
    // clamped to 1, and mode 1 gives 1 whatever w1 is.
    const Case cases[] = {
        {"second less important", 0, outer, inner, 2, 1, 4, Mode::BlendProbes, 2.0f / 8.0f},
        {"second more important", 2, outer, inner, 2, 1, 4, Mode::BlendProbes, 1.0f - 4.0f / 8.0f},
        {"first inside second", 1, outer, inner, 2, 1, 4, Mode::BlendProbes, 2.0f / 8.0f},
        {"second inside first", 1, inner, outer, 2, 1, 4, Mode::BlendProbes, 1.0f - 4.0f / 8.0f},
        {"neither inside", 1, side, inner, 2, 1, 6, Mode::BlendProbes, 2.0f / 8.0f},
        {"no second, mode 2, clamped", -1, AABB{}, outer, 16, 1, 0, Mode::BlendProbesAndSkybox, 1.0f},
        {"no second, mode 1", -1, AABB{}, inner, 2, 1, 0, Mode::BlendProbes, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(ProbeBlendFactor(renderer, c.secondImportance, c.second, c.first, c.w1, c.firstImportance,
                                         c.w2, c.mode),
                        c.expected);
    }
    EXPECT_FLOAT_EQ(ProbeBlendFactor(renderer, 1, side, outer, 2, 1, 6, Mode::BlendProbes), 0.25f)
        << "neither box inside the other: w1 / (w1 + w2)";
}

TEST(ReflectionProbeSelectionTest, OverlapVolumesOfMeetingTouchingAndSeparateBoxes)
{
    const AABB unit{Vector3f{}, Vector3f{1, 1, 1}};
    // The boxes share x from 0 to 1 and the full 2 on y and z: 1 * 2 * 2 = 4.
    EXPECT_FLOAT_EQ(ProbeOverlapVolume(unit, AABB{Vector3f{1, 0, 0}, Vector3f{1, 1, 1}}), 4.0f);
    // The second box starts at x = 1, where the first ends. The shared volume is zero, but the
    // result is VolumeEpsilon, which keeps touching boxes apart from those that return NoOverlap.
    EXPECT_FLOAT_EQ(ProbeOverlapVolume(unit, AABB{Vector3f{2, 0, 0}, Vector3f{1, 1, 1}}),
                    ReflectionProbeSelection::VolumeEpsilon)
        << "touching faces meet";
    // Here the second box starts at x = 2 and leaves a gap of 1.
    EXPECT_EQ(ProbeOverlapVolume(unit, AABB{Vector3f{3, 0, 0}, Vector3f{1, 1, 1}}), ReflectionProbeSelection::NoOverlap);
}

TEST(ReflectionProbeSelectionTest, AForcedSlotIsTheOnlyProbeWithFactorOne)
{
    // Slot 0 covers the renderer and has importance 9, while slot 1 lies far away. A normal choice
    // would take slot 0, so id 2 below can come only from the forced slot.
    const ReflectionProbeSnapshot snapshot = MakeSnapshot({{{0, 0, 0}, {5, 5, 5}, 9}, {{20, 0, 0}, {1, 1, 1}}});
    const ReflectionProbeData data = Select(snapshot, UnitRenderer, Mode::BlendProbesAndSkybox, 1, 1);
    EXPECT_EQ(data.entries[0].textureId, 2);
    EXPECT_EQ(data.entries[1].textureId, 99);
    // The factor is 1 even in the mode that blends with the sky and although the forced probe
    // covers none of the renderer.
    EXPECT_EQ(data.blendFactor, 1.0f);
    EXPECT_EQ(Select(snapshot, UnitRenderer, Mode::BlendProbes, 7, 1).entries[0].textureId, 99)
        << "a slot the snapshot does not hold gives the sky";
}

TEST(ReflectionProbeSelectionTest, BoxProjectionGrowsTheRecordsBoxAndLeavesTheSnapshot)
{
    // The last value turns box projection on. The box spans x from 0 to 1 and the renderer -1 to
    // 1, so the grown box spans -1 to 1: centre 0, extent 1. On y and z the box already reaches
    // past the renderer and stays at 2.
    const ReflectionProbeSnapshot snapshot = MakeSnapshot({{{0.5f, 0, 0}, {0.5f, 2, 2}, 1, 1.0f}});
    const ReflectionProbeData data = Select(snapshot, UnitRenderer, Mode::BlendProbes);
    const AABB& grown = data.entries[0].bounds;
    EXPECT_EQ(grown.center, Vector3f(0, 0, 0));
    EXPECT_EQ(grown.extents, Vector3f(1, 2, 2));
    // The snapshot serves other renderers too, so the growth may touch only the copy in the
    // record.
    EXPECT_EQ(snapshot.boxBounds[0].center, Vector3f(0.5f, 0, 0));
    EXPECT_EQ(snapshot.boxBounds[0].extents, Vector3f(0.5f, 2, 2));
}

// Adds nothing to the base fixture; it gives these tests a manager with live probes and a suite
// name of their own.
class WeightedReflectionProbesTest : public ReflectionProbeTest {};

TEST_F(WeightedReflectionProbesTest, WeightsOfTheLiveProbes)
{
    // MakeProbe takes full sizes, not extents: wide spans -2 to 2 and covers the renderer, half
    // spans x from 0 to 2 and covers 4 of its 8, and away spans x from 0.5 to 1.5 and covers 0.5.
    ReflectionProbe* wide = MakeProbe({0, 0, 0}, {4, 4, 4});
    ReflectionProbe* half = MakeProbe({1, 0, 0}, {2, 2, 2});
    ReflectionProbe* away = MakeProbe({1, 0, 0}, {1, 1, 1});
    half->importance = 2;
    // Meets nothing, so the lists below hold three probes and not four.
    MakeProbe({100, 0, 0});
    DynamicArray<WeightedReflectionProbe> weighted(LabelTempThread);

    // In this mode the first probe takes the whole weight; the others stay in the list with weight
    // 0.
    GetWeightedReflectionProbes(manager->GetProbes(), UnitRenderer, nullptr, Mode::Simple, weighted);
    ASSERT_EQ(weighted.Size(), 3u);
    EXPECT_EQ(weighted[0].probe, half);
    EXPECT_EQ(weighted[0].weight, 1.0f);
    EXPECT_EQ(weighted[1].weight, 0.0f);
    EXPECT_EQ(weighted[2].weight, 0.0f);

    // The array still holds the three results of the last call; a size of 3 afterwards shows that
    // they are replaced and not added to.
    GetWeightedReflectionProbes(manager->GetProbes(), UnitRenderer, nullptr, Mode::BlendProbes, weighted);
    ASSERT_EQ(weighted.Size(), 3u);
    EXPECT_EQ(weighted[0].probe, half);
    EXPECT_EQ(weighted[1].probe, wide);
    EXPECT_EQ(weighted[2].probe, away);
    // The more important probe covers half the renderer; the other takes the rest.
    EXPECT_FLOAT_EQ(weighted[0].weight, 0.5f);
    // half comes first by importance with 4 / 8 = 0.5. wide comes before away because their
    // importances are equal and its overlap is larger, and it takes what is left, so the third
    // probe gets 0.
    EXPECT_FLOAT_EQ(weighted[1].weight, 0.5f);
    EXPECT_EQ(weighted[2].weight, 0.0f);

    GetWeightedReflectionProbes(manager->GetProbes(), UnitRenderer, nullptr, Mode::Off, weighted);
    EXPECT_EQ(weighted.Size(), 3u) << "mode off leaves the output alone";
}

TEST_F(WeightedReflectionProbesTest, AnAnchorWithItsOwnBoxProbeUsesOnlyThatProbe)
{
    // Covers the whole renderer and would be chosen without the anchor; its absence below shows
    // that the anchor's own probe shuts out the others.
    MakeProbe({0, 0, 0}, {4, 4, 4});
    ReflectionProbe* own = MakeProbe({50, 0, 0}, {1, 1, 1});
    // Has to run before the anchor is resolved: the slot handed out is the probe's snapshotIndex,
    // and the same snapshot is searched further down.
    manager->RebuildSnapshot();
    Transform* anchor = own->GetEntity()->GetTransform();

    DynamicArray<WeightedReflectionProbe> weighted(LabelTempThread);
    GetWeightedReflectionProbes(manager->GetProbes(), UnitRenderer, anchor, Mode::BlendProbesAndSkybox, weighted);
    ASSERT_EQ(weighted.Size(), 1u);
    EXPECT_EQ(weighted[0].probe, own);
    EXPECT_EQ(weighted[0].weight, 1.0f);

    AABB lookup;
    int32_t slot = -1;
    int32_t importance = -1;
    EXPECT_EQ(ResolveProbeAnchor(anchor, UnitRenderer, lookup, slot, importance), own);
    EXPECT_EQ(slot, own->snapshotIndex);
    // The resolved slot and importance go in as the forced ones, so the snapshot path picks the
    // same probe with the same factor as the weighted list above.
    const ReflectionProbeData data =
        Select(manager->GetSnapshot(), lookup, Mode::BlendProbesAndSkybox, slot, importance);
    EXPECT_EQ(data.entries[0].bounds.center, Vector3f(50, 0, 0));
    EXPECT_EQ(data.blendFactor, 1.0f);

    // An anchor without a probe moves the lookup bounds to its position.
    Entity* plain = Produce<Entity>();
    Transform* transform = Produce<Transform>();
    transform->Reset();
    plain->AddComponentInternal(transform);
    transform->SetPosition(Vector3f{7, 0, 0});
    EXPECT_EQ(ResolveProbeAnchor(transform, UnitRenderer, lookup, slot, importance), nullptr);
    // slot still held the index of own from the call above, so -1 shows that ResolveProbeAnchor
    // resets it when the anchor has no probe.
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(lookup.center, Vector3f(7, 0, 0));
    // Only the centre moves to the anchor; the renderer's size is kept for the overlap.
    EXPECT_EQ(lookup.extents, UnitRenderer.extents);
}

}  // namespace
