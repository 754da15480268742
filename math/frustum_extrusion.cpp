/*
 * Clips the frustum's faces as a list of polygons, one box plane per pass, with two fixed-size
 * lists that swap roles after each pass. Cuts are closed along the way so that later planes can
 * clip the closing polygons too. The output array is first touched after the last possible
 * failure, which is what leaves it unchanged on false.
 */
#include "math/frustum_extrusion.h"

#include "math/frustum_corners.h"
#include "math/plane.h"
#include "math/polygon_clipping.h"
#include "math/segment_intersection.h"

namespace {

// A polygon list: packed vertices, one byte count per polygon.
struct PolygonWorkList {
    // Polygons lie back to back without start offsets, so a reader finds one only by adding up the
    // counts before it.
    Vector3f vertices[FrustumClipListVertexCapacity];
    uint8_t counts[FrustumClipListPolygonCapacity];
    int vertexCount = 0;
    int polygonCount = 0;

    void Clear()
    {
        vertexCount = 0;
        polygonCount = 0;
    }
    int FreeVertices() const { return FrustumClipListVertexCapacity - vertexCount; }
    bool IsFull() const { return polygonCount == FrustumClipListPolygonCapacity; }
    // The caller has written count vertices at vertices + vertexCount.
    void Commit(uint8_t count)
    {
        // Nothing is checked here: the caller must have tested IsFull and the vertex space
        // beforehand.
        counts[polygonCount++] = count;
        vertexCount += count;
    }
};

}  // namespace

bool ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                DynamicArray<Vector3f>& out)
{
    // Inward planes of the box: a point inside is in front of all six.
    const Plane boxPlanes[6] = {
        Plane(0.0f, 1.0f, 0.0f, -box.min.y), Plane(0.0f, -1.0f, 0.0f, box.max.y),
        Plane(1.0f, 0.0f, 0.0f, -box.min.x), Plane(-1.0f, 0.0f, 0.0f, box.max.x),
        Plane(0.0f, 0.0f, 1.0f, -box.min.z), Plane(0.0f, 0.0f, -1.0f, box.max.z),
    };

    PolygonWorkList lists[2];
    PolygonWorkList* source = &lists[0];
    PolygonWorkList* target = &lists[1];
    for (const auto& face : FrustumFaceCorners) {
        for (int k = 0; k < 4; ++k)
            source->vertices[source->vertexCount + k] = corners[face[k]];
        source->Commit(4);
    }

    Vector3f newPoints[MaxPolygonVertexCount];
    // Sums the vertices of all six passes. The last pass alone accounts for everything left in the
    // final list, so this is never less than the final vertex count.
    uint32_t producedVertices = 0;
    for (int planeIndex = 0; planeIndex < 6; ++planeIndex) {
        const Plane& plane = boxPlanes[planeIndex];
        target->Clear();
        int newPointCount = 0;
        const Vector3f* polygon = source->vertices;
        for (int i = 0; i < source->polygonCount; ++i) {
            const int count = source->counts[i];
            uint8_t clippedCount = 0;
            const PolygonClipResult result = ClipPolygonByPlaneChecked(
                count, polygon, plane, clippedCount, target->vertices + target->vertexCount, target->FreeVertices(),
                newPointCount, newPoints, MaxPolygonVertexCount);
            // Step past this polygon before any continue, or the next one would be read from the
            // wrong vertices.
            polygon += count;
            if (result == PolygonClipResult::Refused)
                return false;
            if (result == PolygonClipResult::Empty)
                continue;  // the polygon vanished
            // The clip was given only the free vertex space, so the room for one more count is
            // tested here.
            if (target->IsFull())
                return false;
            target->Commit(clippedCount);
            producedVertices += clippedCount;
        }
        // The points of the cut, in the order found, close it as one more polygon.
        if (newPointCount > 0 && planeIndex != 5) {
            // A closing polygon is needed where the box cuts through the frustum's interior, since
            // later planes find further corners by clipping it. No plane follows the sixth, so its
            // cut stays open.
            if (target->IsFull() || target->FreeVertices() < newPointCount)
                return false;
            for (int k = 0; k < newPointCount; ++k)
                target->vertices[target->vertexCount + k] = newPoints[k];
            target->Commit(uint8_t(newPointCount));
            producedVertices += uint32_t(newPointCount);
        }
        PolygonWorkList* swapped = source;
        source = target;
        target = swapped;
    }
    if (source->polygonCount == 0)
        return false;

    // Each vertex appends itself and at most one exit point, hence the factor of two.
    out.Reserve(out.Size() + 2 * producedVertices);
    // ClipSegmentToBox limits the segment parameter, which is a length in world units only if
    // direction is a unit vector.
    const Vector3f backwards = -direction;
    for (int i = 0; i < source->vertexCount; ++i) {
        const Vector3f& vertex = source->vertices[i];
        out.PushBack(vertex);
        Vector3f exit;
        if (ClipSegmentToBox(vertex, backwards, box, exit))
            out.PushBack(exit);
    }
    return true;
}
