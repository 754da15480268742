/*
 * Sweeps blocks of four particles, each a sphere moving along its step, against the physics scene
 * or a given list of colliders, and passes single rays on to the physics manager's PhysicsQuery. A
 * world call bounds the whole batch in one box, gathers candidate shapes, buckets them in a grid
 * and sweeps each particle only against the shapes its own swept box meets. The candidates come
 * from a cache while the scene stands still, otherwise from an overlap whose filter collects them.
 * The collider list is filtered directly and scanned without a grid. World calls update the cache
 * without a lock, so two of them must not run at once on one instance.
 */
#include "modules/physics3d/physics_query_interface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "math/ray.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/physics_query.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"

namespace {

// Seeds the running minima and maxima, and stands for "no hit yet" in SweepParticleCandidates.
constexpr float Infinity = std::numeric_limits<float>::infinity();

// An axis-aligned box held as centre and half-sizes, the form in which Overlaps needs one
// comparison per axis.
struct Box {
    Vector3f center{0.0f, 0.0f, 0.0f};
    // Half the size on each axis: a box from 0 to 4 has centre 2 and extent 2.
    Vector3f extents{0.0f, 0.0f, 0.0f};
};

// A shape with its grown bounds. The gathering step sets only the shape; the bounds must be filled
// in with BoundsOf before a grid or an overlap test reads them.
struct Candidate {
    const PhysicsSdk::Shape* shape = nullptr;
    Box bounds;
};

// Boxes that just touch count as meeting: centres 3 apart with extents 1 and 2 give 3 <= 3. A NaN
// on either side makes its comparison false, so such a box meets nothing.
bool Overlaps(const Box& a, const Box& b)
{
    return std::fabs(a.center.x - b.center.x) <= a.extents.x + b.extents.x &&
           std::fabs(a.center.y - b.center.y) <= a.extents.y + b.extents.y &&
           std::fabs(a.center.z - b.center.z) <= a.extents.z + b.extents.z;
}

Box BoundsOf(const PhysicsSdk::Shape* shape)
{
    PhysicsSdk::Vec3 low, high;
    PhysicsSdk::GetShapeBounds(shape, low, high);
    // The margin goes on every side, so the box test errs towards keeping a shape and leaves the
    // exact answer to the sweep. Bounds from 0 to 2 give centre 1 and extent 1 + m.
    const float m = PhysicsQueryInterface::CollisionMargin;
    Box box;
    box.center = Vector3f{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    box.extents = Vector3f{(high.x - low.x) * 0.5f + m, (high.y - low.y) * 0.5f + m, (high.z - low.z) * 0.5f + m};
    return box;
}

// One lane of a block.
struct Lane {
    Vector3f start, end;
    float radius;
};

// The two overloads give both block types one form, so that BatchBounds and SweptBoxes are written
// once for either.
Lane LaneOf(const ParticleQueryBlock& b, int k)
{
    return {{b.startX[k], b.startY[k], b.startZ[k]}, {b.endX[k], b.endY[k], b.endZ[k]}, b.radius[k]};
}

Lane LaneOf(const TriggerQueryBlock& b, int k)
{
    return {{b.previousX[k], b.previousY[k], b.previousZ[k]}, {b.positionX[k], b.positionY[k], b.positionZ[k]},
            b.radius[k]};
}

// The box a lane's sphere sweeps through (its centre halfway along the step).
Box SweptBox(const Lane& lane)
{
    // Half the step serves both as the offset to the centre and as the extent. A step from 0 to 4
    // with radius 1 gives half 2, centre 2 and extent 3 plus the margin.
    const Vector3f half = (lane.end - lane.start) * 0.5f;
    Box box;
    box.center = lane.start + half;
    // The radius counts by its size, as in Sphere, so a negative one cannot shrink the box below
    // what the sweep covers.
    const float r = std::fabs(lane.radius) + PhysicsQueryInterface::CollisionMargin;
    box.extents = Vector3f{std::fabs(half.x) + r, std::fabs(half.y) + r, std::fabs(half.z) + r};
    return box;
}

// The bounds of every lane's step, grown by the largest radius and the margin.
template <class Block>
Box BatchBounds(const Block* blocks, uint32_t blockCount)
{
    // Starting inverted, at plus and minus infinity, lets the first point set both ends. The
    // running value is the first argument of min and max, so a NaN coordinate fails the comparison
    // and is passed over.
    Vector3f low{Infinity, Infinity, Infinity};
    Vector3f high = -low;
    float radius = 0.0f;
    for (uint32_t b = 0; b < blockCount; ++b) {
        for (int k = 0; k < 4; ++k) {
            // All four lanes count, whatever their particle index: a lane that is later skipped
            // still widens the box by the positions it holds.
            const auto lane = LaneOf(blocks[b], k);
            for (const Vector3f& p : {lane.start, lane.end}) {
                low = Vector3f{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = Vector3f{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            }
            radius = std::max(radius, std::fabs(lane.radius));
        }
    }
    // One growth for the whole batch, from its largest radius, so the result encloses each lane's
    // SweptBox and a shape outside it can be dropped for the entire batch.
    const float grow = radius + PhysicsQueryInterface::CollisionMargin;
    Box box;
    box.center = (low + high) * 0.5f;
    box.extents = (high - low) * 0.5f + Vector3f{grow, grow, grow};
    return box;
}

// An early way out for a whole block: when no lane's box meets a candidate, the caller skips the
// four sweeps altogether.
bool AnyBoxOverlap4(const Box (&swept)[4], const Candidate* candidates, int32_t count)
{
    for (int32_t c = 0; c < count; ++c)
        for (int k = 0; k < 4; ++k)
            if (Overlaps(swept[k], candidates[c].bounds))
                return true;
    return false;
}

// A shape the world query may take: not a trigger unless triggers are hit, and on a layer of
// the mask.
bool AdmitsShape(const PhysicsSdk::Shape* shape, bool hitsTriggers, uint32_t layerMask)
{
    if ((PhysicsSdk::GetFlags(shape) & PhysicsSdk::ShapeTrigger) != 0 && !hitsTriggers)
        return false;
    // The layer is read from the low byte of the shape's first filter word.
    const uint32_t layer = PhysicsSdk::GetQueryFilterData(shape).word0 & 0xFFu;
    // The range is tested before the shift, since shifting a 32-bit value by 32 or more is
    // undefined. A layer of 32 or above is therefore in no mask.
    return layer < 32 && (layerMask & (1u << layer)) != 0;
}

// The candidates of one world query as they are found. Height fields gather in a list of their
// own, each list up to the room, and Finish puts them at the end of the candidates, where a
// full list of other shapes cannot push them out: terrain under the particles is never dropped
// for lack of room.
class CandidateList {
public:
    // The output array belongs to the caller and must hold at least capacity entries for as long
    // as the list is in use.
    CandidateList(Candidate* out, int32_t capacity) : candidates(out), room(capacity) {}
    // Takes the height fields' full room at once, so that appending during the scene walk does not
    // reallocate.
    void Reserve() { heightFields.Reserve(static_cast<uint32_t>(room)); }
    bool HasRoom(bool heightField) const
    {
        // Each kind is measured against the full room separately, so up to twice the room may be
        // held until Finish merges the two. Append does not check, so HasRoom must be asked first.
        return (heightField ? static_cast<int32_t>(heightFields.Size()) : others) < room;
    }
    void Append(const PhysicsSdk::Shape* shape, bool heightField)
    {
        if (heightField)
            heightFields.PushBack(shape);
        else
            candidates[others++].shape = shape;
    }
    // How many candidates there are; the height fields fill the last slots backwards, in the
    // order found.
    int32_t Finish()
    {
        const int32_t fields = static_cast<int32_t>(heightFields.Size());
        // With room 4, three other shapes and two height fields, the count is min(5, 4) = 4. The
        // fields then take slots 3 and 2, and the third other shape is overwritten. With room to
        // spare, nothing is lost.
        const int32_t count = std::min(fields + others, room);
        for (int32_t i = 0; i < fields; ++i)
            candidates[count - 1 - i].shape = heightFields[static_cast<uint32_t>(i)];
        return count;
    }

private:
    Candidate* candidates;
    int32_t room;
    // Also the next free slot at the front of the output array.
    int32_t others = 0;
    DynamicArray<const PhysicsSdk::Shape*> heightFields{LabelTempThread};
};

// Collects the shapes the pre-filter accepts and answers no hit, so the overlap records
// nothing.
class CollectingQueryFilter final : public PhysicsSdk::QueryFilterCallback {
public:
    CollectingQueryFilter(uint32_t mask, int32_t triggerMode, Candidate* out, int32_t capacity)
        : layerMask(mask), hitsTriggers(PhysicsQuery::HitsTriggers(triggerMode)), found(out, capacity)
    {
        found.Reserve();
    }
    PhysicsSdk::QueryHitType PreFilter(const PhysicsSdk::QueryFilterData&, const PhysicsSdk::Shape* shape,
                                       const PhysicsSdk::Actor* actor) override
    {
        // The kind is needed before the room test, because a full list of ordinary shapes must not
        // turn a height field away.
        const bool heightField = PhysicsSdk::GetGeometryKind(shape) == PhysicsSdk::GeometryKind::HeightField;
        if (!found.HasRoom(heightField))
            return PhysicsSdk::QueryHitType::None;
        // The actor's user data is taken to be its RigidBody3D; an actor with none has no
        // collision switch to consult and goes on to the layer and trigger test.
        if (const RigidBody3D* body = static_cast<const RigidBody3D*>(PhysicsSdk::GetActorUserData(actor)))
            if (!body->GetDetectCollisions())
                return PhysicsSdk::QueryHitType::None;
        if (AdmitsShape(shape, hitsTriggers, layerMask))
            found.Append(shape, heightField);
        // Accepted shapes are answered with None as well: the list has already taken them, and
        // without a reported hit the overlap has no reason to end before it has offered every
        // shape.
        return PhysicsSdk::QueryHitType::None;
    }
    // The query's flags ask only for the pre-filter; this one is here to complete the interface
    // and rejects everything.
    PhysicsSdk::QueryHitType PostFilter(const PhysicsSdk::QueryFilterData&, const PhysicsSdk::QueryHit&) override
    {
        return PhysicsSdk::QueryHitType::None;
    }
    int32_t Finish() { return found.Finish(); }

private:
    uint32_t layerMask;
    bool hitsTriggers;
    CandidateList found;
};

// The candidates bucketed in a uniform grid over their bounds, so that a particle's swept box
// meets only the candidates of the cells it covers, however the batch and the colliders are
// spread. A candidate that would cover many cells (a ground plane) is kept apart and offered
// to every particle instead.
class CandidateGrid {
public:
    // The grid keeps the pointer to the candidates, not a copy. Their array must outlive the grid
    // and stay in place, and their bounds must be final, since the cells are laid out from them
    // here.
    CandidateGrid(const Candidate* first, int32_t count, MemoryLabel label)
        : candidates(first), cellStart(label), fill(label), entries(label), wide(label), stamps(label)
    {
        Vector3f low{Infinity, Infinity, Infinity};
        Vector3f high = -low;
        Vector3f meanExtent{0.0f, 0.0f, 0.0f};
        for (int32_t c = 0; c < count; ++c) {
            const Box& b = first[c].bounds;
            low = Vector3f{std::min(low.x, b.center.x - b.extents.x), std::min(low.y, b.center.y - b.extents.y),
                           std::min(low.z, b.center.z - b.extents.z)};
            high = Vector3f{std::max(high.x, b.center.x + b.extents.x), std::max(high.y, b.center.y + b.extents.y),
                            std::max(high.z, b.center.z + b.extents.z)};
            // Dividing each term by the count, rather than the sum at the end, keeps the running
            // mean from growing with the number of candidates.
            meanExtent = meanExtent + b.extents / float(count);
        }
        origin = low;
        const float side[3] = {high.x - low.x, high.y - low.y, high.z - low.z};
        const float mean[3] = {meanExtent.x, meanExtent.y, meanExtent.z};
        int32_t cells = 1;
        for (int a = 0; a < 3; ++a) {
            // Cells about twice a candidate's mean size; a degenerate or non-finite side is one cell.
            const float wanted = std::max(2.0f * mean[a], MinimumCell);
            // The mean holds half-sizes, so twice it is a mean full width. A side of 10 with mean
            // extent 0.5 wants cells of 1 and gets 10 of them; a side of 40 would want 40 and is
            // held to 32.
            const float n = side[a] / wanted;
            dims[a] = n >= 1.0f && n < float(MaxCellsPerAxis) ? int32_t(n) : (n >= 1.0f ? MaxCellsPerAxis : 1);
            // A scale of 0 sends every value on this axis to index 0, which avoids dividing by an
            // empty or infinite side.
            inverseCell[a] = side[a] > 0.0f && std::isfinite(side[a]) ? float(dims[a]) / side[a] : 0.0f;
            cells *= dims[a];
        }
        // One slot more than there are cells, so that the entries of a cell always run from
        // cellStart[cell] to cellStart[cell + 1], the last cell included.
        cellStart.ResizeZeroFilled(static_cast<uint32_t>(cells + 1), label);
        stamps.ResizeZeroFilled(static_cast<uint32_t>(count), label);
        // Two passes: count the entries of each cell, then place them.
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t c = 0; c < count; ++c) {
                int32_t range[6];
                // The answer is ignored: the grid was built around these very bounds, and the
                // range is filled in and clamped either way.
                CellRange(first[c].bounds, range);
                const int64_t covered = int64_t(range[3] - range[0] + 1) * (range[4] - range[1] + 1) *
                                        (range[5] - range[2] + 1);
                // A candidate over 8 by 1 by 8 cells makes 64 entries and stays in the grid; one
                // over 9 by 1 by 8 would make 72 and goes to the wide list. This bounds the
                // entries at 64 per candidate.
                if (covered > MaxCellsPerCandidate) {
                    // Both passes must skip the same candidates, but only the first may list them,
                    // or each would stand in the wide list twice.
                    if (pass == 0)
                        wide.PushBack(c);
                    continue;
                }
                for (int32_t z = range[2]; z <= range[5]; ++z)
                    for (int32_t y = range[1]; y <= range[4]; ++y)
                        for (int32_t x = range[0]; x <= range[3]; ++x) {
                            const uint32_t cell = static_cast<uint32_t>(Cell(x, y, z));
                            // Counting one slot ahead is what lets the running sum below turn
                            // counts into starting positions in place.
                            if (pass == 0)
                                ++cellStart[cell + 1];
                            else
                                entries[static_cast<uint32_t>(fill[cell]++)] = c;
                        }
            }
            if (pass == 0) {
                // Counts of 2, 0 and 3 stand as 0, 2, 0, 3 and become 0, 2, 2, 5: cell 0 holds
                // entries 0 and 1, cell 1 none, cell 2 entries 2 to 4, and the last number is the
                // total.
                for (uint32_t cell = 1; cell < cellStart.Size(); ++cell)
                    cellStart[cell] += cellStart[cell - 1];
                entries.Resize(static_cast<uint32_t>(cellStart[cellStart.Size() - 1]));
                // A second copy of the starts serves as write cursors for the next pass, so that
                // cellStart itself stays intact for Gather.
                fill.Resize(static_cast<uint32_t>(cells));
                for (uint32_t cell = 0; cell < fill.Size(); ++cell)
                    fill[cell] = cellStart[cell];
            }
        }
    }

    // Writes the indices of the candidates whose bounds meet the box, each once, into out (room
    // for every candidate); answers how many.
    int32_t Gather(const Box& box, int32_t* out)
    {
        // A grid kept across calls may count its gathers past the stamp's range.
        if (++stamp == 0) {
            for (uint32_t c = 0; c < stamps.Size(); ++c)
                stamps[c] = 0;
            // Numbering goes on from 1, because 0 in the stamps means not yet gathered.
            stamp = 1;
        }
        int32_t written = 0;
        int32_t range[6];
        // A box outside the grid skips the cells. The wide candidates are offered in any case, and
        // Offer's own overlap test decides on them.
        if (CellRange(box, range)) {
            for (int32_t z = range[2]; z <= range[5]; ++z)
                for (int32_t y = range[1]; y <= range[4]; ++y)
                    for (int32_t x = range[0]; x <= range[3]; ++x) {
                        const uint32_t cell = static_cast<uint32_t>(Cell(x, y, z));
                        for (int32_t e = cellStart[cell]; e < cellStart[cell + 1]; ++e)
                            Offer(entries[static_cast<uint32_t>(e)], box, out, written);
                    }
        }
        for (const int32_t c : wide)
            Offer(c, box, out, written);
        return written;
    }

private:
    // At 32 per axis the grid has at most 32768 cells, however far apart the candidates lie.
    static constexpr int32_t MaxCellsPerAxis = 32;
    static constexpr int64_t MaxCellsPerCandidate = 64;
    // Keeps the wanted cell size above zero, so that bounds without extent do not cause a division
    // by zero.
    static constexpr float MinimumCell = 1e-3f;

    // x runs fastest, then y, then z: with dims 4, 3 and 2, cell (1, 2, 1) is (1 * 3 + 2) * 4 + 1
    // = 21.
    int32_t Cell(int32_t x, int32_t y, int32_t z) const { return (z * dims[1] + y) * dims[0] + x; }
    // Boxes being stored and boxes being looked up must both go through this mapping; otherwise a
    // box could search cells where its neighbours were not entered.
    int32_t Index(float value, int a) const
    {
        const float scaled = (value - (&origin.x)[a]) * inverseCell[a];
        // Written as a negation so that NaN, too, lands in cell 0 and is never converted to an
        // integer.
        if (!(scaled > 0.0f))
            return 0;
        // A value on the grid's upper edge scales to exactly dims and belongs to the last cell.
        // Comparing before converting also keeps huge values out of the integer cast.
        return scaled < float(dims[a]) ? int32_t(scaled) : dims[a] - 1;
    }
    // The cells a box covers, clamped to the grid; false when it lies wholly outside.
    bool CellRange(const Box& box, int32_t (&range)[6]) const
    {
        const float center[3] = {box.center.x, box.center.y, box.center.z};
        const float extent[3] = {box.extents.x, box.extents.y, box.extents.z};
        bool inside = true;
        for (int a = 0; a < 3; ++a) {
            const float low = center[a] - extent[a];
            const float high = center[a] + extent[a];
            const float gridLow = (&origin.x)[a];
            // Recovers the upper edge from the cell count and scale, so it need not be stored: 10
            // cells at a scale of 2 span 5 units. An axis with scale 0 has only its lower edge.
            const float gridHigh = inverseCell[a] > 0.0f ? gridLow + float(dims[a]) / inverseCell[a] : gridLow;
            if (high < gridLow || low > gridHigh)
                inside = false;
            range[a] = Index(low, a);
            range[3 + a] = Index(high, a);
        }
        return inside;
    }
    void Offer(int32_t c, const Box& box, int32_t* out, int32_t& written)
    {
        // A candidate covering several cells comes up once for each; the stamp of the current
        // gather lets it through only the first time. This is why out never needs more room than
        // there are candidates.
        if (stamps[static_cast<uint32_t>(c)] == stamp || !Overlaps(box, candidates[c].bounds))
            return;
        stamps[static_cast<uint32_t>(c)] = stamp;
        out[written++] = c;
    }

    // Borrowed from the caller; Offer reads the bounds through it at every gather.
    const Candidate* candidates;
    Vector3f origin{0.0f, 0.0f, 0.0f};
    float inverseCell[3] = {0.0f, 0.0f, 0.0f};
    int32_t dims[3] = {1, 1, 1};
    DynamicArray<int32_t> cellStart;
    DynamicArray<int32_t> fill;
    DynamicArray<int32_t> entries;
    // Indices of the candidates over too many cells, which Gather tests against every box.
    DynamicArray<int32_t> wide;
    // One per candidate: the number of the gather that last wrote it out.
    DynamicArray<uint32_t> stamps;
    uint32_t stamp = 0;
};

template <class Block>
void SweptBoxes(const Block& block, Box (&swept)[4])
{
    for (int k = 0; k < 4; ++k)
        swept[k] = SweptBox(LaneOf(block, k));
}

// The shape's user data is taken to be its Collider; a shape without any gives null, which
// SweepParticleCandidates skips.
Collider* ColliderOf(const PhysicsSdk::Shape* shape)
{
    return static_cast<Collider*>(PhysicsSdk::GetShapeUserData(shape));
}

PhysicsSdk::Geometry Sphere(float radius)
{
    PhysicsSdk::Geometry geometry;
    geometry.kind = PhysicsSdk::GeometryKind::Sphere;
    geometry.radius = std::fabs(radius);
    return geometry;
}

PhysicsSdk::Pose At(const Vector3f& p)
{
    PhysicsSdk::Pose pose;
    pose.p = PhysicsSdk::Vec3{p.x, p.y, p.z};
    return pose;
}

// One infinite or NaN coordinate is enough to fail, and then the cached walk is not used.
bool BoundsFinite(const PhysicsSdk::Vec3& low, const PhysicsSdk::Vec3& high)
{
    for (const float v : {low.x, low.y, low.z, high.x, high.y, high.z})
        if (!std::isfinite(v))
            return false;
    return true;
}

Vector3f FromSdk(const PhysicsSdk::Vec3& v) { return Vector3f{v.x, v.y, v.z}; }
ParticleVector3 ToParticle(const Vector3f& v) { return ParticleVector3{v.x, v.y, v.z}; }

// Finds the one hit to report for a particle, the contact nearest its start, and fills the record.
// The record is overwritten whenever a nearer hit turns up and means something only when the
// answer is true. A particle at rest comes with direction and length zero, which makes the sweep a
// test at the start position.
bool SweepParticleCandidates(const Vector3f& start, const Vector3f& direction, const Box& swept, float length,
                             float radius, const Candidate* all, const int32_t* picked, int32_t count,
                             bool distanceMode, ParticleCollisionRecord& record)
{
    const float minimum = distanceMode ? PhysicsQueryInterface::DistanceModeMinHit : 0.0f;
    float best = Infinity;
    for (int32_t p = 0; p < count; ++p) {
        const Candidate& candidate = all[picked[p]];
        if (candidate.shape == nullptr || !Overlaps(swept, candidate.bounds))
            continue;
        PhysicsSdk::QueryHit hit;
        if (!PhysicsSdk::SweepAgainstShape(Sphere(radius), At(start),
                                           PhysicsSdk::Vec3{direction.x, direction.y, direction.z}, length,
                                           candidate.shape, hit))
            continue;
        // In distance mode, contacts at or below the minimum distance are dropped, which includes
        // shapes the particle already touches at its start.
        if (distanceMode && !(hit.distance > minimum))
            continue;
        const Vector3f position = FromSdk(hit.position);
        // Nearness is measured from the start to the contact point, not by the sweep's distance: a
        // sphere of radius 1 that travels 2 and touches straight ahead has its point 3 away, so d2
        // is 9.
        const float d2 = SqrMagnitude(position - start);
        // Strictly nearer, so of two equal contacts the first candidate stands; a NaN distance is
        // refused as well.
        if (!(d2 < best))
            continue;
        const Collider* collider = ColliderOf(candidate.shape);
        // Trigger colliders give no collision here even if the trigger mode let them among the
        // candidates. The test comes before best is set, so a trigger in front does not hide a
        // solid collider behind it.
        if (collider == nullptr || (collider->SupportsTrigger() && collider->GetTrigger()))
            continue;
        const RigidBody3D* body = collider->GetAttachedRigidBody();
        record.colliderId = collider->GetInstanceId();
        // A collider without a body stands in with its own id, so this field is filled for static
        // colliders too.
        record.bodyId = body != nullptr ? body->GetInstanceId() : collider->GetInstanceId();
        record.start = ToParticle(start);
        // The unit direction, or zero for a particle at rest, not the full step.
        record.motion = ToParticle(direction);
        Vector3f normal = FromSdk(hit.normal);
        if (!(hit.distance > 0.0f)) {
            // A sweep that starts touching the shape, within the cast's contact tolerance, hits
            // at distance 0 with its point on the shape: the normal runs from there to the
            // start. Only a start inside the shape, where the SDK gives the start itself, takes
            // the direction away from the shape's centre (up when they coincide).
            Vector3f away = start - position;
            // Start and contact point practically coincide, so their difference has no usable
            // direction and the shape's centre is taken. A start at (0, 2, 0) over a shape at the
            // origin gives the normal (0, 1, 0).
            if (!(Magnitude(away) > PhysicsQueryInterface::MinStepLength))
                away = start - FromSdk(PhysicsSdk::GetShapeWorldPose(candidate.shape).p);
            const float m = Magnitude(away);
            normal = m > PhysicsQueryInterface::MinStepLength ? away / m : Vector3f{0.0f, 1.0f, 0.0f};
        }
        record.normal = ToParticle(normal);
        // Where the particle's centre belongs after the hit: lifted off the surface by its radius
        // and a small offset. A point at height 0 with an upward normal and radius 0.5 gives
        // height 0.5 plus ResolveOffset.
        record.contact = ToParticle(position + normal * (std::fabs(radius) + PhysicsQueryInterface::ResolveOffset));
        best = d2;
    }
    return best != Infinity;
}

Physics3DRayHit ToInterface(const RayHitRecord& from)
{
    Physics3DRayHit hit;
    hit.point[0] = from.point.x;
    hit.point[1] = from.point.y;
    hit.point[2] = from.point.z;
    hit.normal[0] = from.normal.x;
    hit.normal[1] = from.normal.y;
    hit.normal[2] = from.normal.z;
    hit.triangleIndex = from.triangleIndex;
    hit.distance = from.distance;
    hit.u = from.u;
    hit.v = from.v;
    hit.collider = from.collider;
    return hit;
}

Ray RayOf(const float (&origin)[3], const float (&direction)[3])
{
    return Ray(Vector3f{origin[0], origin[1], origin[2]}, Vector3f{direction[0], direction[1], direction[2]});
}

}  // namespace

// The shapes that the world query's box overlap hands its filter, with what the filter tests
// of them, kept while the scene's change count stands: the count moves with every change to a
// shape, its actor or the broadphase, so equal counts give equal shapes, order and bounds. Only
// whether a body detects collisions lives outside the scene, and is asked at each call.
struct PhysicsQueryInterface::CandidateCache {
    // One admitted shape with what is needed to decide on it again without walking the scene.
    struct Entry {
        const PhysicsSdk::Shape* shape = nullptr;
        // Null when the actor carries no body. The body is kept rather than its switch, which can
        // change without moving the scene's change count.
        const RigidBody3D* body = nullptr;
        // The bounds as the scene's walk hands them out, without the collision margin. They are
        // compared only with the overlap's walk bounds and do not replace BoundsOf.
        PhysicsSdk::Vec3 objectMinimum;
        PhysicsSdk::Vec3 objectMaximum;
        bool heightField = false;
    };
    // What the entries were collected for.
    PhysicsSdk::Scene* scene = nullptr;
    // Together with the scene and the three arguments below, this is the key of the entries; a
    // difference in any of them makes Ready drop the set.
    uint64_t changeCount = 0;
    uint32_t layerMask = 0;
    bool hitsTriggers = false;
    bool includeDynamic = false;
    // The count of the last call; the entries are collected on the second call that sees it,
    // so that a scene changing between calls costs one walk each, as without them.
    uint64_t lastSeen = 0;
    // Kept beside lastSeen because two scenes may happen to have equal counts.
    PhysicsSdk::Scene* lastScene = nullptr;
    bool collected = false;
    DynamicArray<Entry> entries{LabelPhysics3D};
    // Every entry as the collecting filter orders them, with their bounds, and the grid over
    // them, for calls whose box meets every entry.
    DynamicArray<Candidate> every{LabelPhysics3D};
    std::optional<CandidateGrid> grid;

    // Whether the entries stand for this scene and these arguments, collecting them when the
    // scene has not changed since the last call.
    bool Ready(PhysicsSdk::Scene* now, uint32_t mask, bool triggers, bool dynamic)
    {
        const uint64_t count = PhysicsSdk::GetSceneChangeCount(now);
        if (collected && scene == now && changeCount == count && layerMask == mask && hitsTriggers == triggers &&
            includeDynamic == dynamic)
            return true;
        // With the count at 7 over three calls, the first only notes it, the second collects and
        // the third reuses. A call with another mask at a steady count collects anew at once,
        // since only one set is kept.
        const bool steady = lastScene == now && lastSeen == count;
        lastScene = now;
        lastSeen = count;
        collected = false;
        // The grid points into the array of kept candidates, so it goes before that array is
        // emptied.
        grid.reset();
        every.Resize(0);
        entries.Resize(0);
        if (!steady)
            return false;
        scene = now;
        changeCount = count;
        layerMask = mask;
        hitsTriggers = triggers;
        includeDynamic = dynamic;
        Collect();
        // False if collecting met bounds that are not finite; the caller then falls back to the
        // overlap query.
        return collected;
    }

private:
    class Collector final : public PhysicsSdk::QueryShapeVisitor {
    public:
        // Holds the cache by reference and writes straight into its entries, testing shapes with
        // the cache's mask and trigger flag; these must be set before the walk.
        explicit Collector(CandidateCache& into) : cache(into) {}
        void Visit(const PhysicsSdk::Shape* shape, const PhysicsSdk::Vec3& low, const PhysicsSdk::Vec3& high) override
        {
            // The broadphase meets exactly the leaves whose bounds meet a walk's box only while
            // every leaf's bounds are numbers.
            finite = finite && BoundsFinite(low, high);
            // The collecting filter's tests, less the room and the body's switch.
            if (!AdmitsShape(shape, cache.hitsTriggers, cache.layerMask))
                return;
            Entry entry;
            entry.shape = shape;
            entry.body = static_cast<const RigidBody3D*>(PhysicsSdk::GetActorUserData(PhysicsSdk::GetActor(shape)));
            entry.objectMinimum = low;
            entry.objectMaximum = high;
            entry.heightField = PhysicsSdk::GetGeometryKind(shape) == PhysicsSdk::GeometryKind::HeightField;
            cache.entries.PushBack(entry);
        }
        bool finite = true;

    private:
        CandidateCache& cache;
    };

    void Collect()
    {
        // The same kinds of actor as the overlap query asks for, so that the entries match what
        // its filter would have been offered.
        const uint16_t flags = static_cast<uint16_t>(PhysicsSdk::QueryStatic |
                                                     (includeDynamic ? PhysicsSdk::QueryDynamic : 0));
        Collector collector(*this);
        PhysicsSdk::ForEachQueryShape(scene, flags, collector);
        collected = collector.finite;
        // Entries gathered before a non-finite leaf turned up must not be left for replay.
        if (!collected)
            entries.Resize(0);
    }
};

// The cache is owned through a raw pointer and must be freed under the same memory label, as the
// destructor does.
PhysicsQueryInterface::PhysicsQueryInterface() : candidateCache(NewLabelled<CandidateCache>(LabelPhysics3D)) {}

PhysicsQueryInterface::~PhysicsQueryInterface() { DeleteLabelled(candidateCache, LabelPhysics3D); }

// Appends at most one record per particle to hits and leaves what is already there. maxCandidates
// limits the shapes considered for the whole batch, not for each particle.
void PhysicsQueryInterface::CollideParticlesWithWorld(const ParticleQueryBlock* blocks, uint32_t blockCount,
                                                      uint32_t particleCount,
                                                      DynamicArray<ParticleCollisionRecord>& hits, uint32_t layerMask,
                                                      bool includeDynamic, int32_t maxCandidates, int32_t triggerMode,
                                                      bool distanceMode)
{
    if (maxCandidates < 1 || blocks == nullptr || blockCount == 0)
        return;
    const Box bounds = BatchBounds(blocks, blockCount);
    PhysicsSdk::Geometry box;
    box.kind = PhysicsSdk::GeometryKind::Box;
    box.halfExtents = PhysicsSdk::Vec3{bounds.extents.x, bounds.extents.y, bounds.extents.z};
    PhysicsSdk::Scene* scene = Physics3D::GetScene();

    DynamicArray<Candidate> candidates(LabelTempThread);
    // Sized once and not resized afterwards: the candidate list, the pointer below and the grid
    // all refer to this storage.
    candidates.Resize(static_cast<uint32_t>(maxCandidates));
    int32_t count = 0;
    const Candidate* used = candidates.Data();
    std::optional<CandidateGrid> ownGrid;
    CandidateGrid* grid = nullptr;

    PhysicsSdk::Vec3 walkLow, walkHigh;
    // Asks the SDK for the bounds its own overlap walk would use for this box, so that replaying
    // the entries meets the same shapes as a real query.
    PhysicsSdk::GetOverlapWalkBounds(box, At(bounds.center), walkLow, walkHigh);
    const bool walkFinite = BoundsFinite(walkLow, walkHigh);
    CandidateCache& cache = *candidateCache;
    const bool hitsTriggers = PhysicsQuery::HitsTriggers(triggerMode);
    // The order matters: Ready updates the cache, so it is reached only with a scene and finite
    // walk bounds.
    if (scene != nullptr && walkFinite && cache.Ready(scene, layerMask, hitsTriggers, includeDynamic)) {
        // The collecting filter's choices replayed over the entries the walk's box meets.
        CandidateList found(candidates.Data(), maxCandidates);
        for (uint32_t e = 0; e < cache.entries.Size(); ++e) {
            const CandidateCache::Entry& entry = cache.entries[e];
            if (!PhysicsSdk::BroadphaseBoundsMeet(entry.objectMinimum, entry.objectMaximum, walkLow, walkHigh))
                continue;
            if (!found.HasRoom(entry.heightField))
                continue;
            // Read afresh on each call, as the change count does not cover this switch.
            if (entry.body != nullptr && !entry.body->GetDetectCollisions())
                continue;
            found.Append(entry.shape, entry.heightField);
        }
        count = found.Finish();
        if (count == 0)
            return;
        // Equal counts mean that nothing was left out, neither by the box and the switches nor for
        // lack of room. Their layout then depends on the entries alone, so one grid serves every
        // such call, even with another maxCandidates.
        if (static_cast<uint32_t>(count) == cache.entries.Size()) {
            // Every entry: the same candidates in the same order as the kept set.
            if (!cache.grid) {
                // Filled once per kept set, before the grid is built over it. Later calls that
                // take every entry save both the bounds and the grid.
                cache.every.Resize(static_cast<uint32_t>(count));
                for (int32_t c = 0; c < count; ++c) {
                    cache.every[static_cast<uint32_t>(c)].shape = candidates[static_cast<uint32_t>(c)].shape;
                    cache.every[static_cast<uint32_t>(c)].bounds = BoundsOf(candidates[static_cast<uint32_t>(c)].shape);
                }
                cache.grid.emplace(cache.every.Data(), count, LabelPhysics3D);
            }
            used = cache.every.Data();
            grid = &*cache.grid;
        }
    } else {
        CollectingQueryFilter filter(layerMask, triggerMode, candidates.Data(), maxCandidates);
        PhysicsSdk::QueryFilterData data;
        data.flags = static_cast<uint16_t>(PhysicsSdk::QueryStatic |
                                           (includeDynamic ? PhysicsSdk::QueryDynamic : 0) | PhysicsSdk::QueryPreFilter);
        // No touch storage is needed, since the filter collects the shapes itself.
        PhysicsSdk::HitCallback single(nullptr, 0);
        PhysicsSdk::Overlap(scene, box, At(bounds.center), single, data, &filter);
        count = filter.Finish();
        if (count == 0)
            return;
    }
    // Reached after an overlap query, or when only some of the cached entries were taken, say 5 of
    // 9. The grid is then built for this call alone, and the bounds must be in place first.
    if (grid == nullptr) {
        for (int32_t c = 0; c < count; ++c)
            candidates[static_cast<uint32_t>(c)].bounds = BoundsOf(candidates[static_cast<uint32_t>(c)].shape);
        ownGrid.emplace(candidates.Data(), count, LabelTempThread);
        grid = &*ownGrid;
    }
    DynamicArray<int32_t> picked(LabelTempThread);
    // Each of the four lanes gets a stretch as long as the candidate list, which Gather cannot
    // exceed. With 10 candidates, lane 2 writes from slot 20.
    picked.Resize(static_cast<uint32_t>(4 * count));

    for (uint32_t b = 0; b < blockCount; ++b) {
        Box swept[4];
        SweptBoxes(blocks[b], swept);
        int32_t* near[4];
        int32_t nearCount[4] = {};
        for (int k = 0; k < 4; ++k) {
            near[k] = picked.Data() + k * count;
            nearCount[k] = grid->Gather(swept[k], near[k]);
        }
        for (int k = 0; k < 4; ++k) {
            // A negative index, or one past the particle count, marks a lane that gets no record;
            // so does a lane with nothing near it.
            if (nearCount[k] == 0 || blocks[b].indices[k] < 0 ||
                static_cast<uint32_t>(blocks[b].indices[k]) >= particleCount)
                continue;
            const auto lane = LaneOf(blocks[b], k);
            const Vector3f step = lane.end - lane.start;
            const float length = Magnitude(step);
            // A step too short to normalise becomes a sweep of length 0 with no direction, which
            // avoids dividing by almost nothing.
            const Vector3f direction = length > MinStepLength ? step / length : Vector3f{0.0f, 0.0f, 0.0f};
            ParticleCollisionRecord record{};
            if (SweepParticleCandidates(lane.start, direction, swept[k], length > MinStepLength ? length : 0.0f,
                                        lane.radius, used, near[k], nearCount[k], distanceMode, record)) {
                record.particleIndex = static_cast<uint32_t>(blocks[b].indices[k]);
                hits.PushBack(record);
            }
        }
    }
}

// Marks in each block which particles touch any of the given colliders. Results are written only
// for blocks whose boxes meet a candidate; the early returns and skipped blocks leave the caller's
// values standing, so the caller sets them beforehand.
void PhysicsQueryInterface::CollideParticlesWithColliders(TriggerQueryBlock* blocks, uint32_t blockCount,
                                                          Component* const* colliders, int32_t colliderCount)
{
    if (blocks == nullptr || blockCount == 0 || colliders == nullptr || colliderCount <= 0)
        return;
    const Box bounds = BatchBounds(blocks, blockCount);
    DynamicArray<Candidate> candidates(LabelTempThread);
    candidates.Reserve(static_cast<uint32_t>(colliderCount));
    for (int32_t i = 0; i < colliderCount; ++i) {
        // The list holds general components and may have gaps, so the type is checked before the
        // cast below.
        if (colliders[i] == nullptr || !colliders[i]->IsDerivedFrom(Collider::typeRecord))
            continue;
        const Collider* collider = static_cast<const Collider*>(colliders[i]);
        Entity* entity = collider->GetEntity();
        // Colliders on inactive entities, or without a shape, take no part. Neither layers nor
        // trigger flags are looked at: the caller's list is the selection.
        if (entity == nullptr || !entity->IsActive() || collider->GetShape() == nullptr)
            continue;
        Candidate candidate;
        candidate.shape = collider->GetShape();
        candidate.bounds = BoundsOf(candidate.shape);
        // Tested against the whole batch once, so that the loops below scan only shapes that some
        // particle may reach.
        if (Overlaps(candidate.bounds, bounds))
            candidates.PushBack(candidate);
    }
    if (candidates.Empty())
        return;
    const int32_t count = static_cast<int32_t>(candidates.Size());
    for (uint32_t b = 0; b < blockCount; ++b) {
        Box swept[4];
        SweptBoxes(blocks[b], swept);
        if (!AnyBoxOverlap4(swept, candidates.Data(), count))
            continue;
        for (int k = 0; k < 4; ++k) {
            const auto lane = LaneOf(blocks[b], k);
            const Vector3f step = lane.end - lane.start;
            const float length = Magnitude(step);
            const PhysicsSdk::Vec3 direction =
                length > MinStepLength ? PhysicsSdk::Vec3{step.x / length, step.y / length, step.z / length}
                                       : PhysicsSdk::Vec3{};
            int32_t touched = 0;
            // The first touch settles the lane, as only a yes or no is stored; which collider it
            // was is not recorded.
            for (int32_t c = 0; c < count && touched == 0; ++c) {
                PhysicsSdk::QueryHit hit;
                // The cheap box test comes first and spares the exact sweep for shapes this lane
                // cannot reach.
                if (Overlaps(swept[k], candidates[static_cast<uint32_t>(c)].bounds) &&
                    PhysicsSdk::SweepAgainstShape(Sphere(lane.radius), At(lane.start), direction,
                                                  length > MinStepLength ? length : 0.0f,
                                                  candidates[static_cast<uint32_t>(c)].shape, hit))
                    touched = 1;
            }
            // Written for lanes without a touch too, so within a block that gets this far all four
            // values are fresh.
            blocks[b].result[k] = touched;
        }
    }
}

// Leaves hit untouched when it answers false, whether nothing was struck or there is no physics
// manager.
bool PhysicsQueryInterface::RaycastClosest(const float (&origin)[3], const float (&direction)[3], float maxDistance,
                                           uint32_t layerMask, int32_t triggerMode, Physics3DRayHit& hit)
{
    PhysicsManager* manager = PhysicsManager::Get();
    RayHitRecord record;
    if (manager == nullptr ||
        !manager->GetQuery().RaycastClosest(RayOf(origin, direction), maxDistance, record, layerMask, triggerMode))
        return false;
    hit = ToInterface(record);
    return true;
}

void PhysicsQueryInterface::RaycastEveryHit(const float (&origin)[3], const float (&direction)[3], float maxDistance,
                                            uint32_t layerMask, int32_t triggerMode,
                                            DynamicArray<Physics3DRayHit>& hits)
{
    PhysicsManager* manager = PhysicsManager::Get();
    if (manager == nullptr)
        return;
    // The list belongs to PhysicsQuery and lasts only until its next all form of the same kind, so
    // the hits are copied out at once.
    const PhysicsQuery::HitList& found =
        manager->GetQuery().RaycastEveryHit(RayOf(origin, direction), maxDistance, layerMask, triggerMode);
    // Hits are added behind those the caller already has, and room for all of them is made in one
    // go.
    hits.Reserve(hits.Size() + static_cast<uint32_t>(found.size()));
    for (const RayHitRecord& record : found)
        hits.PushBack(ToInterface(record));
}

Entity* PhysicsQueryInterface::GetHitEntity(const Physics3DRayHit& hit)
{
    // The hit carries its collider as a general component, so the type is checked before the cast.
    // The pointer is followed here, so the component must still be alive.
    if (hit.collider == nullptr || !hit.collider->IsDerivedFrom(Collider::typeRecord))
        return nullptr;
    const Collider* collider = static_cast<const Collider*>(hit.collider);
    // The body's entity takes precedence: a collider on a child entity of a body answers with the
    // body's entity, a collider without a body with its own.
    if (const RigidBody3D* body = collider->GetAttachedRigidBody())
        return body->GetEntity();
    return collider->GetEntity();
}

void CreatePhysicsQueryInterface()
{
    Set3DPhysicsQueryInterface(NewLabelled<PhysicsQueryInterface>(LabelNewDelete));
}

// Taking the pointer out of the slot before deleting it keeps anyone who asks during destruction
// from getting a dying object. The cast relies on the slot holding what
// CreatePhysicsQueryInterface put there; an empty slot is left alone.
void DestroyPhysicsQueryInterface()
{
    Physics3DQueryInterface* published = Get3DPhysicsQueryInterface();
    Set3DPhysicsQueryInterface(nullptr);
    if (published != nullptr)
        DeleteLabelled(static_cast<PhysicsQueryInterface*>(published), LabelNewDelete);
}
