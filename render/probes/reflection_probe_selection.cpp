/*
 * Chooses which reflection probes affect a renderer and how strongly the first two are mixed.
 * Candidates are boxes that overlap the lookup bounds, ranked by importance, then overlap volume,
 * then distance of centres. SelectNodeReflectionProbes works from snapshot slots alone and keeps
 * two candidates, while GetWeightedReflectionProbes reads live probes and returns the whole ranked
 * list. Both share ProbeOverlapVolume's arithmetic, ProbeGoesFirst and ProbeBlendFactor, so a
 * change to one of those moves both results. An anchor is resolved beforehand into a forced probe
 * or a moved lookup box.
 */
#include "render/probes/reflection_probe_selection.h"

#include <algorithm>

#include "objects/component.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/probes/reflection_probe.h"
#include "render/render_node.h"
#include "render/renderers/renderer_node.h"

using ReflectionProbeSelection::Mode;

namespace {

constexpr uint32_t InlineCandidates = 64;
// Slots whose overlaps are found together before their candidates are offered.
constexpr uint32_t OverlapBlock = 64;

struct Corners {
    Vector3f min;
    Vector3f max;
};

Corners CornersOf(const AABB& box)
{
    return Corners{box.center - box.extents, box.center + box.extents};
}

// The volume of the intersection of two boxes given by their corners (ProbeOverlapVolume).
// Branch-free, so that a loop over many boxes pays no misjudged branch for the boxes it misses.
inline float OverlapOfCorners(const Corners& first, const Corners& second)
{
    // Along one axis, 0..2 against 1..4 gives min(2, 4) - max(0, 1) = 1; 0..1 against 3..4 gives
    // -2, a gap.
    const float x = std::min(first.max.x, second.max.x) - std::max(first.min.x, second.min.x);
    const float y = std::min(first.max.y, second.max.y) - std::max(first.min.y, second.min.y);
    const float z = std::min(first.max.z, second.max.z) - std::max(first.min.z, second.min.z);
    // Written so that NaN sizes count as not meeting.
    const bool meet = (x >= 0.0f) & (y >= 0.0f) & (z >= 0.0f);
    // The product alone cannot tell a miss, since two negative sizes multiply to a positive one;
    // hence the test per axis. Boxes that only touch, or flat ones, have product 0 and are raised
    // to VolumeEpsilon, so they still count as meeting.
    const float volume = std::max(x * y * z, ReflectionProbeSelection::VolumeEpsilon);
    return meet ? volume : ReflectionProbeSelection::NoOverlap;
}

// A block of boxes' corners, one array per coordinate, so that the overlaps of a block are found
// several boxes at a time.
struct BlockCorners {
    float minX[OverlapBlock];
    float minY[OverlapBlock];
    float minZ[OverlapBlock];
    float maxX[OverlapBlock];
    float maxY[OverlapBlock];
    float maxZ[OverlapBlock];

    // The count must not exceed OverlapBlock. A shorter last block leaves older values behind it,
    // so readers must stop at the same count.
    void Fill(const AABB* boxes, uint32_t count)
    {
        for (uint32_t k = 0; k < count; ++k) {
            const Corners box = CornersOf(boxes[k]);
            minX[k] = box.min.x;
            minY[k] = box.min.y;
            minZ[k] = box.min.z;
            maxX[k] = box.max.x;
            maxY[k] = box.max.y;
            maxZ[k] = box.max.z;
        }
    }
    Corners At(uint32_t k) const
    {
        return Corners{Vector3f{minX[k], minY[k], minZ[k]}, Vector3f{maxX[k], maxY[k], maxZ[k]}};
    }
};

// The box grown to contain other: first its minimum corner, then its maximum corner.
AABB GrownToContain(const AABB& box, const AABB& other)
{
    const Corners a = CornersOf(box);
    const Corners b = CornersOf(other);
    const Vector3f min{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)};
    const Vector3f max{std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)};
    // Corners -1 and 3 on an axis become centre 1 and extent 2.
    return AABB{(min + max) * 0.5f, (max - min) * 0.5f};
}

// A probe with its world bounds, looked up once: each lookup walks the transform.
struct BoundedProbe {
    // The weight holds the overlap volume while candidates are gathered and sorted; the blend
    // weights replace it only in the output list.
    WeightedReflectionProbe weighted;
    AABB bounds;
};

// The slot is not checked here, so callers pass only indices already known to lie within the
// snapshot.
ReflectionProbeEntry EntryOfSlot(const ReflectionProbeSnapshot& snapshot, int32_t slot)
{
    const ProbeSlot& data = snapshot.boxSlots[uint32_t(slot)];
    ReflectionProbeEntry entry;
    entry.bounds = snapshot.boxBounds[uint32_t(slot)];
    entry.textureId = data.textureId;
    entry.decodeValues = data.decodeValues;
    // The box projection value travels in w, where the end of SelectNodeReflectionProbes tests it.
    entry.positionAndBoxProjection = Vector4f{data.position.x, data.position.y, data.position.z, data.boxProjection};
    return entry;
}

// The first two of the candidates offered, in ProbeGoesFirst's order; a candidate that neither
// goes first nor follows keeps the place of the one offered earlier, as a sort may leave it.
struct LeadingCandidates {
    ProbeCandidate first{};
    ProbeCandidate second{};
    int32_t count = 0;

    void Offer(const ProbeCandidate& candidate, const ReflectionProbeSnapshot& snapshot, const Vector3f& reference)
    {
        const auto goesFirst = [&](const ProbeCandidate& a, const ProbeCandidate& b) {
            return ProbeGoesFirst(a.importance, a.volume, snapshot.boxBounds[uint32_t(a.slot)].center, b.importance,
                                  b.volume, snapshot.boxBounds[uint32_t(b.slot)].center, reference);
        };
        // Offering importances 1, 3, 2 gives first 1, then first 3 with second 1, then first 3
        // with second 2. On the very first offer the blank entry moves into second, which stays
        // unread because count is only 1.
        if (count == 0 || goesFirst(candidate, first)) {
            second = first;
            first = candidate;
        } else if (count == 1 || goesFirst(candidate, second)) {
            second = candidate;
        }
        // Stops at 2: the count says how many of the two places are filled, not how many
        // candidates were offered.
        count = std::min(count + 1, 2);
    }
};

}  // namespace

float ProbeOverlapVolume(const AABB& a, const AABB& b) { return OverlapOfCorners(CornersOf(a), CornersOf(b)); }

// Gives the share of the first probe; the rest belongs to the second probe or, without one, to the
// default reflection. A secondVolume of 0 means there is no second, and its importance and bounds
// are then ignored.
float ProbeBlendFactor(const AABB& rendererBounds, int32_t secondImportance, const AABB& secondBounds,
                       const AABB& firstBounds, float firstVolume, int32_t firstImportance, float secondVolume,
                       Mode mode)
{
    const Vector3f& e = rendererBounds.extents;
    // Extents are half sizes, so extents of 1 give volume 8. The floor avoids dividing by zero for
    // flat bounds, and as overlaps have the same floor, a flat renderer inside a probe still gets
    // a ratio of 1.
    const float volume = std::max(e.x * 2.0f * e.y * 2.0f * e.z * 2.0f, ReflectionProbeSelection::VolumeEpsilon);
    if (secondVolume > 0.0f) {
        // The more important probe takes all it covers: with volume 8 and a first overlap of 6,
        // the first gets 0.75.
        if (secondImportance < firstImportance)
            return firstVolume / volume;
        if (secondImportance > firstImportance)
            return 1.0f - secondVolume / volume;
        if (firstBounds.IsInside(secondBounds))
            return firstVolume / volume;
        if (secondBounds.IsInside(firstBounds))
            return 1.0f - secondVolume / volume;
        // Equal rank without containment splits by overlap: 6 and 2 give the first probe 0.75,
        // whatever the renderer's own volume.
        return firstVolume / (firstVolume + secondVolume);
    }
    // A lone probe fades into the sky by coverage: an overlap of 2 out of 8 gives 0.25. The clamp
    // absorbs rounding above 1.
    if (mode == Mode::BlendProbesAndSkybox)
        return std::clamp(firstVolume / volume, 0.0f, 1.0f);
    return ReflectionProbeSelection::Unit;
}

bool ProbeGoesFirst(int32_t importanceA, float volumeA, const Vector3f& centreA, int32_t importanceB, float volumeB,
                    const Vector3f& centreB, const Vector3f& reference)
{
    if (importanceA != importanceB)
        return importanceA > importanceB;
    // Squaring makes the test independent of sign. Nearly equal volumes count as a tie, so
    // rounding noise does not decide the order and the nearer centre does.
    const float difference = volumeA - volumeB;
    if (difference * difference > ReflectionProbeSelection::VolumeComparisonEpsilon)
        return volumeA > volumeB;
    return SqrMagnitude(centreA - reference) < SqrMagnitude(centreB - reference);
}

void SelectNodeReflectionProbes(const ReflectionProbeSnapshot& snapshot, const AABB& lookupBounds, int32_t forcedSlot,
                                int32_t forcedImportance, Mode mode, ReflectionProbeData& output)
{
    // This count also bounds the reads of boxBounds, so the two arrays must stay parallel.
    const uint32_t slotCount = snapshot.boxSlots.Size();
    if (slotCount == 0) {
        output = snapshot.defaultData;
        return;
    }
    // Only the first two candidates in the selection's order reach the record, so they are kept
    // while the overlaps are found instead of sorting every candidate: the sort and its array
    // cost more than the overlaps' own arithmetic.
    LeadingCandidates leading;
    if (forcedSlot != -1) {
        // A forced slot outside the snapshot is a stale node: it reflects the sky.
        if (forcedSlot < 0 || uint32_t(forcedSlot) >= slotCount) {
            output = snapshot.defaultData;
            return;
        }
        // The forced probe needs no overlap at all; Simple mode then gives it the full weight, so
        // its placeholder volume never reaches the blend.
        leading.first = ProbeCandidate{forcedSlot, ReflectionProbeSelection::Unit, forcedImportance};
        leading.count = 1;
        mode = Mode::Simple;
    } else {
        // The overlaps of a block of slots are found first, without a branch, and only then are
        // the few candidates among them offered: a branch per slot inside the arithmetic is
        // misjudged for a good share of the slots and costs as much as the overlaps themselves.
        const Vector3f reference = lookupBounds.center;
        const Corners lookup = CornersOf(lookupBounds);
        BlockCorners corners;
        float volumes[OverlapBlock];
        for (uint32_t start = 0; start < slotCount; start += OverlapBlock) {
            // With 130 slots the blocks are 0..64, 64..128 and 128..130, the last holding 2.
            const uint32_t end = std::min(start + OverlapBlock, slotCount);
            const uint32_t count = end - start;
            corners.Fill(&snapshot.boxBounds[start], count);
            for (uint32_t k = 0; k < count; ++k)
                volumes[k] = OverlapOfCorners(corners.At(k), lookup);
            for (uint32_t j = start; j < end; ++j) {
                const float volume = volumes[j - start];
                if (volume > ReflectionProbeSelection::CandidateThreshold)
                    leading.Offer(ProbeCandidate{int32_t(j), volume, snapshot.boxSlots[j].importance}, snapshot,
                                  reference);
            }
        }
    }
    if (leading.count == 0) {
        output = snapshot.defaultData;
        return;
    }
    const ProbeCandidate& first = leading.first;
    const bool hasSecond = leading.count >= 2;
    output.entries[0] = EntryOfSlot(snapshot, first.slot);
    // Without a second probe, the default record's second entry fills the place, so a blend factor
    // below 1 mixes in the default.
    output.entries[1] = hasSecond ? EntryOfSlot(snapshot, leading.second.slot) : snapshot.defaultData.entries[1];
    if (mode == Mode::Simple) {
        output.blendFactor = ReflectionProbeSelection::Unit;
    } else {
        const ProbeCandidate* second = hasSecond ? &leading.second : nullptr;
        output.blendFactor = ProbeBlendFactor(
            lookupBounds, second != nullptr ? second->importance : -1,
            second != nullptr ? snapshot.boxBounds[uint32_t(second->slot)] : ReflectionProbeSelection::MissingSecondBox,
            snapshot.boxBounds[uint32_t(first.slot)], first.volume, first.importance,
            second != nullptr ? second->volume : 0.0f, mode);
    }
    // Done after the blend, and on the output's copies only: the blend must see the probes' real
    // boxes, and the snapshot serves other nodes too.
    for (ReflectionProbeEntry& entry : output.entries)
        if (entry.positionAndBoxProjection.w > ReflectionProbeSelection::BoxProjectionThreshold)
            entry.bounds = GrownToContain(entry.bounds, lookupBounds);
}

void NodeReflectionProbeData(const ReflectionProbeSnapshot& snapshot, const RenderNode& node,
                             const ReflectionProbeData& defaultRecord, ReflectionProbeData& output)
{
    const auto mode = Mode(RendererFlags::Field(node.flags, RendererFlags::ReflectionProbeShift));
    // Off yields the caller's record, whereas a node that finds no probe gets the snapshot's own
    // default.
    if (mode == Mode::Off) {
        output = defaultRecord;
        return;
    }
    SelectNodeReflectionProbes(snapshot, node.probeLookupBounds, node.forcedReflectionProbeSlot,
                               node.forcedProbeImportance, mode, output);
}

// Returns a probe only when the anchor's entity carries a usable one. Otherwise it returns null
// with slot and importance -1, and outBounds is what the caller should search with.
ReflectionProbe* ResolveProbeAnchor(NativeObject* anchor, const AABB& bounds, AABB& outBounds, int32_t& outSlot,
                                    int32_t& outImportance)
{
    outSlot = -1;
    outImportance = -1;
    outBounds = bounds;
    if (anchor == nullptr)
        return nullptr;
    Entity* entity = nullptr;
    if (anchor->IsDerivedFrom(Component::typeRecord))
        entity = static_cast<Component*>(anchor)->GetEntity();
    else if (anchor->IsDerivedFrom(Entity::typeRecord))
        entity = static_cast<Entity*>(anchor);
    if (entity == nullptr)
        return nullptr;
    auto* probe = static_cast<ReflectionProbe*>(entity->QueryComponentByTypeRange(ReflectionProbe::typeRecord));
    // The slot indexes the snapshot's box slots, so a probe of another kind or one without a slot
    // cannot be forced; its entity then serves just as a position.
    if (probe != nullptr && probe->GetKind() == ReflectionProbe::Kind::Box && probe->snapshotIndex >= 0) {
        outSlot = probe->snapshotIndex;
        outImportance = probe->GetImportance();
        return probe;
    }
    if (Transform* transform = entity->GetTransform())
        outBounds = AABB{transform->GetPosition(), bounds.extents};
    return nullptr;
}

void GetWeightedReflectionProbes(const DynamicArray<ReflectionProbe*>& probes, const AABB& bounds,
                                 NativeObject* anchor, Mode mode, DynamicArray<WeightedReflectionProbe>& output)
{
    // Off leaves the output as it came in; the later exits happen after it has been cleared.
    if (mode == Mode::Off)
        return;
    output.ClearAndFree();
    AABB lookup;
    int32_t forcedSlot = -1;
    int32_t forcedImportance = -1;
    if (ReflectionProbe* forced = ResolveProbeAnchor(anchor, bounds, lookup, forcedSlot, forcedImportance)) {
        output.PushBack(WeightedReflectionProbe{forced, ReflectionProbeSelection::Unit});
        return;
    }
    BoundedProbe inlineProbes[InlineCandidates];
    DynamicArray<BoundedProbe> bounded(inlineProbes, InlineCandidates, LabelTempThread);
    // Emptied so that the pushes start at the first element of the stack storage.
    bounded.Resize(0);
    for (ReflectionProbe* probe : probes) {
        const AABB box = probe->GetWorldBounds();
        const float volume = ProbeOverlapVolume(box, lookup);
        if (volume > 0.0f)
            bounded.PushBack(BoundedProbe{WeightedReflectionProbe{probe, volume}, box});
    }
    if (bounded.Size() == 0)
        return;
    const Vector3f reference = lookup.center;
    // Every candidate is returned here, so the whole list is sorted instead of keeping the leading
    // two.
    std::sort(bounded.begin(), bounded.end(), [&](const BoundedProbe& a, const BoundedProbe& b) {
        return ProbeGoesFirst(a.weighted.probe->GetImportance(), a.weighted.weight, a.bounds.center,
                              b.weighted.probe->GetImportance(), b.weighted.weight, b.bounds.center, reference);
    });
    // If the output cannot be sized, nothing may be indexed below.
    if (!output.Resize(bounded.Size()))
        return;
    for (uint32_t i = 0; i < bounded.Size(); ++i)
        output[i] = bounded[i].weighted;
    if (mode == Mode::Simple) {
        // Lower-ranked probes stay in the list with weight 0, so its size is the number of
        // overlaps, not of contributing probes.
        output[0].weight = ReflectionProbeSelection::Unit;
        for (uint32_t i = 1; i < output.Size(); ++i)
            output[i].weight = 0.0f;
        return;
    }
    const bool hasSecond = output.Size() >= 2;
    // A reference into the output: its weight is still the overlap volume and must be read before
    // the blend overwrites it.
    const WeightedReflectionProbe& first = output[0];
    const float blend = ProbeBlendFactor(
        lookup, hasSecond ? output[1].probe->GetImportance() : -1,
        hasSecond ? bounded[1].bounds : ReflectionProbeSelection::MissingSecondBox, bounded[0].bounds, first.weight,
        first.probe->GetImportance(), hasSecond ? output[1].weight : 0.0f, mode);
    output[0].weight = blend;
    // A blend of 0.75 leaves 0.25 for the second. With one probe the remainder is not listed, so
    // the weights may add up to less than 1.
    if (hasSecond)
        output[1].weight = 1.0f - blend;
    for (uint32_t i = 2; i < output.Size(); ++i)
        output[i].weight = 0.0f;
}
