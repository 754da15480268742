// Height fields: their samples, the Bullet terrain shapes made over them, and the queries of one
// height-field shape (rays and sweeps through Bullet's single-object tests, overlaps triangle by
// triangle).

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/memory/labelled_new.h"
#include "core/memory/stl_allocator.h"
#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

// Shared by its owner and by the shapes made over it, which read the samples in place. The last
// hold to go deletes it, so the owner may release it while shapes still use it.
struct HeightField {
    int32_t rows = 0;
    int32_t columns = 0;
    // Bullet's order: along x (rows) fastest.
    std::vector<int16_t, StlAllocator<int16_t, LabelPhysics3D>> samples;
    // The range of the raw samples, before any scale. Each new shape takes its bounds and its
    // vertical centre from it.
    int16_t lowest = 0;
    int16_t highest = 0;
    // The owner's hold (until released) and one per Bullet shape made over it.
    int32_t holds = 1;
};

namespace {

// Scales are taken by their size, and never so small that the terrain's bounds collapse.
constexpr float SmallestScale = 1e-6f;

// The sign is dropped: -2 gives 2. Zero, infinity and not-a-number all give the smallest scale.
float Scale(float value)
{
    const float size = std::fabs(value);
    return size >= SmallestScale && std::isfinite(size) ? size : SmallestScale;
}

// The count is a plain integer, so holds on one field must not be taken or dropped on several
// threads at once.
void Drop(HeightField* field)
{
    if (--field->holds == 0)
        DeleteLabelled(field, LabelPhysics3D);
}

// The terrain inside a compound that places its first sample at the shape's origin (Bullet
// centres a terrain on its bounds).
class HeightFieldShape final : public btCompoundShape {
public:
    // The compound is made without a bounding tree and with room for one child, since the terrain
    // is its only part.
    HeightFieldShape(HeightField& heightField, const Geometry& geometry) : btCompoundShape(false, 1), field(heightField)
    {
        ++field.holds;
        // The heights go in raw, with y as the up axis and a height factor of 1. Their real size
        // comes from the local scaling set below.
        terrain = new btHeightfieldTerrainShape(field.rows, field.columns, field.samples.data(), 1.0f,
                                                float(field.lowest), float(field.highest), 1, PHY_SHORT, false);
        const btVector3 scale(Scale(geometry.rowScale), Scale(geometry.heightScale), Scale(geometry.columnScale));
        terrain->setLocalScaling(scale);
        // Undoes Bullet's centring. Five rows at scale 2 span 8, so the centre goes to x = 4 and
        // the first row lands on 0. Heights from 10 to 30 at scale 0.5 put the centre at y = 10,
        // and a sample of 10 lands on (10 - 20) * 0.5 + 10 = 5, which is its scaled height.
        const btVector3 centre(0.5f * float(field.rows - 1) * scale.x(),
                               0.5f * (float(field.lowest) + float(field.highest)) * scale.y(),
                               0.5f * float(field.columns - 1) * scale.z());
        addChildShape(btTransform(btQuaternion::getIdentity(), centre), terrain);
    }
    ~HeightFieldShape() override
    {
        // The compound does not own its child, so the terrain is deleted here. It goes before the
        // hold, because it points into the field's samples.
        delete terrain;
        Drop(&field);
    }
    const btHeightfieldTerrainShape& Terrain() const { return *terrain; }
    // For callers that hand the inner terrain to a test directly and so must add the offset the
    // compound would have applied.
    btTransform TerrainFrame(const btTransform& frame) const
    {
        return frame * getChildTransform(0);
    }

private:
    HeightField& field;
    btHeightfieldTerrainShape* terrain = nullptr;
};

// The user index set by MakeHeightFieldShape is the proof that the cast is valid. A
// HeightFieldShape made without it would be taken for another kind of shape.
const HeightFieldShape* AsHeightField(const btCollisionShape& shape)
{
    return shape.getUserIndex() == int(GeometryKind::HeightField) ? static_cast<const HeightFieldShape*>(&shape)
                                                                   : nullptr;
}

}  // namespace

// Needs at least two rows and two columns, the least that spans one cell. A description that does
// not fit gives null, with no error raised.
HeightField* CreateHeightField(Physics* physics, const HeightFieldDescription& description)
{
    const int32_t rows = description.rows;
    const int32_t columns = description.columns;
    if (physics == nullptr || description.samples == nullptr || rows < 2 || columns < 2 ||
        rows > HeightFieldMaxSide || columns > HeightFieldMaxSide)
        return nullptr;
    HeightField* field = NewLabelled<HeightField>(LabelPhysics3D);
    field->rows = rows;
    field->columns = columns;
    field->samples.resize(size_t(rows) * size_t(columns));
    // The range starts from a real sample and not from 0, so a field lying wholly above or below 0
    // gets tight bounds.
    field->lowest = description.samples[0];
    field->highest = description.samples[0];
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            // The description has its columns running fastest and the store has its rows running
            // fastest, so the samples are transposed. With 3 rows and 4 columns, row 1 and column
            // 2 is read from 1 * 4 + 2 = 6 and written to 2 * 3 + 1 = 7.
            const int16_t sample = description.samples[size_t(r) * size_t(columns) + size_t(c)];
            field->samples[size_t(c) * size_t(rows) + size_t(r)] = sample;
            field->lowest = std::min(field->lowest, sample);
            field->highest = std::max(field->highest, sample);
        }
    }
    return field;
}

// Gives up the owner's hold only; shapes made over the field keep it alive until they are deleted.
void ReleaseHeightField(HeightField* heightField)
{
    if (heightField != nullptr)
        Drop(heightField);
}

// Takes a block whole or not at all: one that reaches past an edge changes nothing. The limits are
// compared by subtracting the start from the field's side, which cannot overflow as a sum could.
// In a field of 10 rows, a block of 3 rows from row 8 is refused because 3 > 10 - 8.
bool ModifyHeightFieldSamples(HeightField* heightField, int32_t startRow, int32_t startColumn,
                              const HeightFieldDescription& block)
{
    if (heightField == nullptr || block.samples == nullptr || block.rows <= 0 || block.columns <= 0 ||
        startRow < 0 || startColumn < 0 || block.rows > heightField->rows - startRow ||
        block.columns > heightField->columns - startColumn)
        return false;
    // The bounds of every shape made from it may move.
    NoteSceneChange();
    const size_t rows = size_t(heightField->rows);
    for (int32_t r = 0; r < block.rows; ++r) {
        for (int32_t c = 0; c < block.columns; ++c) {
            const int16_t sample = block.samples[size_t(r) * size_t(block.columns) + size_t(c)];
            // Written in place, with the same transposition as at creation. The vector must not be
            // resized here, since existing terrains hold a pointer to its storage.
            heightField->samples[size_t(startColumn + c) * rows + size_t(startRow + r)] = sample;
            // The range only widens: overwriting the highest sample with a lower one leaves
            // highest as it was.
            heightField->lowest = std::min(heightField->lowest, sample);
            heightField->highest = std::max(heightField->highest, sample);
        }
    }
    return true;
}

int32_t GetHeightFieldRows(const HeightField* heightField) { return heightField->rows; }
int32_t GetHeightFieldColumns(const HeightField* heightField) { return heightField->columns; }

// The caller owns the shape and deletes it. The result is null when the geometry names no height
// field.
btCollisionShape* MakeHeightFieldShape(const Geometry& geometry)
{
    if (geometry.heightField == nullptr)
        return nullptr;
    btCollisionShape* shape = new HeightFieldShape(*geometry.heightField, geometry);
    shape->setUserIndex(int(GeometryKind::HeightField));
    return shape;
}

// Expects a unit direction, so that the fraction Bullet returns can be turned back into a
// distance.
bool RaycastHeightField(const btCollisionShape& shape, const btTransform& frame, const btVector3& origin,
                        const btVector3& direction, float maxDistance, RaycastHit& hit)
{
    if (AsHeightField(shape) == nullptr)
        return false;
    // Bullet reports a hit as a fraction of the segment, so the segment is kept no longer than the
    // shape's reach: the shorter it is, the finer the distance.
    const float length = std::min(maxDistance, ReachOfShape(shape, frame, origin));
    // Also refuses a not-a-number length.
    if (!(length > 0.0f))
        return false;
    const btVector3 end = origin + direction * length;
    btCollisionWorld::ClosestRayResultCallback result(origin, end);
    // A temporary object, because Bullet's single-object test wants one beside the shape. It does
    // not own the shape, so nothing is freed when it goes.
    btCollisionObject object;
    object.setCollisionShape(const_cast<btCollisionShape*>(&shape));
    object.setWorldTransform(frame);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), origin),
                                    btTransform(btQuaternion::getIdentity(), end), &object, &shape, frame, result);
    if (!result.hasHit())
        return false;
    // A fraction of 0.25 on a segment of 40 is a distance of 10.
    hit.distance = result.m_closestHitFraction * length;
    hit.position = FromBullet(result.m_hitPointWorld);
    btVector3 normal = result.m_hitNormalWorld;
    // The terrain is hit from both sides, so the normal is turned to face the ray's origin.
    if (normal.dot(direction) > 0.0f)
        normal = -normal;
    hit.normal = FromBullet(normal.normalized());
    hit.u = 0.0f;
    hit.v = 0.0f;
    hit.faceIndex = -1;
    return true;
}

bool OverlapHeightField(const btConvexShape& query, const btTransform& queryFrame, const btCollisionShape& shape,
                        const btTransform& frame)
{
    const HeightFieldShape* field = AsHeightField(shape);
    // The test works on the terrain's triangles, so it gets the inner terrain with its own offset
    // frame instead of the compound.
    return field != nullptr && ConcaveOverlap(query, queryFrame, field->Terrain(), field->TerrainFrame(frame));
}

bool SweepHeightField(const btConvexShape& cast, const btTransform& from, const btVector3& direction, float distance,
                      const btCollisionShape& shape, const btTransform& frame, QueryHit& hit)
{
    if (AsHeightField(shape) == nullptr)
        return false;
    // A cast that already touches the terrain is settled before the sweep, as a hit at distance 0
    // whose normal points back along the motion.
    if (OverlapHeightField(cast, from, shape, frame)) {
        hit.distance = 0.0f;
        hit.position = FromBullet(from.getOrigin());
        hit.normal = FromBullet(-direction);
        return true;
    }
    // ConcaveSweep writes a triangle number, which is not passed on to the hit.
    int32_t triangle = -1;
    return ConcaveSweep(cast, from, direction, distance, shape, frame, hit, triangle);
}

}  // namespace PhysicsSdk
