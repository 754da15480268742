/*
 * Feeds stored contours to the GLU tessellator and collects its triangles through callbacks, then
 * merges them when larger polygons are wanted. AddContour appends to contourPoints and
 * contourStarts, which Tessellate leaves in place, so the same contours can be tessellated again
 * under another rule. Tessellate clears the previous result and hands GLU one record per point;
 * the static callbacks receive the tessellator as their polygon data and append to elements and
 * vertices. A callback cannot return an error, so it sets failed, which Tessellate reads once GLU
 * is done.
 */
#include "platform/tess/polygon_tessellator.h"

#include <GL/glu.h>

#include <cstring>

#include "core/memory/labelled_new.h"
#include "platform/tess/convex_merge.h"

// What GLU carries for each vertex: its coordinates (alive until the polygon ends) and its
// index in the output vertices.
struct PolygonTessellator::VertexRecord {
    GLdouble coordinates[3];
    int32_t index;
};

PolygonTessellator::PolygonTessellator()
    : contourPoints(LabelNewDelete), contourStarts(LabelNewDelete), combined(LabelNewDelete),
      vertices(LabelNewDelete), elements(LabelNewDelete)
{
}

PolygonTessellator::~PolygonTessellator()
{
    FreeCombined();
    if (library != nullptr)
        gluDeleteTess(static_cast<GLUtesselator*>(library));
}

PolygonTessellator* PolygonTessellator::Create()
{
    GLUtesselator* library = gluNewTess();
    if (library == nullptr)
        return nullptr;
    PolygonTessellator* tessellator = NewLabelled<PolygonTessellator>(LabelNewDelete);
    if (tessellator == nullptr) {
        gluDeleteTess(library);
        return nullptr;
    }
    tessellator->library = library;
    // Under either rule the normal's sign does not change which regions are inside; with
    // +z the triangles come out counter-clockwise.
    gluTessNormal(library, 0.0, 0.0, 1.0);
    // The _DATA variants pass on the pointer given to gluTessBeginPolygon, which is how these
    // static functions reach their tessellator.
    gluTessCallback(library, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&OnBegin));
    // With an edge-flag callback GLU emits separate triangles only, never fans or strips.
    gluTessCallback(library, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag));
    gluTessCallback(library, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
    gluTessCallback(library, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OnCombine));
    gluTessCallback(library, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&OnError));
    return tessellator;
}

void PolygonTessellator::Destroy(PolygonTessellator* tessellator) { DeleteLabelled(tessellator, LabelNewDelete); }

void PolygonTessellator::AddContour(const void* points, int32_t strideBytes, int32_t count)
{
    if (points == nullptr || count < 1 || strideBytes < int32_t(2 * sizeof(float)))
        return;
    // The array begins with 0 and then gains one end per contour: contours of 4 and 3 points give
    // 0, 4, 7, and contour c runs from entry c up to entry c + 1.
    if (contourStarts.Empty() && !contourStarts.PushBack(0))
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(points);
    const uint32_t first = contourPoints.Size();
    if (!contourPoints.Resize(first + uint32_t(count) * 2))
        return;
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(&contourPoints[first + uint32_t(i) * 2], bytes + size_t(i) * size_t(strideBytes),
                    2 * sizeof(float));
    // Without an end entry, these points would be taken in by the next contour, so they are
    // dropped again.
    if (!contourStarts.PushBack(int32_t(contourPoints.Size() / 2)))
        contourPoints.Resize(first);
}

void PolygonTessellator::FreeCombined()
{
    for (VertexRecord* record : combined)
        DeleteLabelled(record, LabelNewDelete);
    combined.Resize(0);
}

void PolygonTessellator::ClearResult()
{
    FreeCombined();
    vertices.Resize(0);
    elements.Resize(0);
}

bool PolygonTessellator::Tessellate(WindingRule rule, int32_t size)
{
    ClearResult();
    failed = false;
    // ElementCount divides by this, so it goes back to the triangle size and stays non-zero when
    // the call fails.
    polygonSize = 3;
    if (library == nullptr || size < 3 || size > MaxPolygonSize)
        return false;
    const uint32_t pointCount = contourPoints.Size() / 2;
    // The records stay where they are until the polygon ends: the array is sized once.
    DynamicArray<VertexRecord> records(LabelNewDelete);
    if (!records.Resize(pointCount) || !vertices.Resize(pointCount * 2)) {
        ClearResult();
        return false;
    }
    for (uint32_t i = 0; i < pointCount; ++i) {
        records[i] = {{contourPoints[i * 2], contourPoints[i * 2 + 1], 0.0}, int32_t(i)};
        vertices[i * 2] = contourPoints[i * 2];
        vertices[i * 2 + 1] = contourPoints[i * 2 + 1];
    }

    GLUtesselator* tess = static_cast<GLUtesselator*>(library);
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, rule == WindingRule::Odd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    gluTessBeginPolygon(tess, this);
    // Written as c + 1 because Size() is unsigned and is zero when nothing was added.
    for (uint32_t c = 0; c + 1 < contourStarts.Size(); ++c) {
        gluTessBeginContour(tess);
        for (int32_t i = contourStarts[c]; i < contourStarts[c + 1]; ++i)
            gluTessVertex(tess, records[uint32_t(i)].coordinates, &records[uint32_t(i)]);
        gluTessEndContour(tess);
    }
    // GLU delivers its triangles during this call, so the records must still be alive here.
    gluTessEndPolygon(tess);

    // An error can come after some triangles were delivered, so a partial result is thrown away.
    if (failed || elements.Size() % 3 != 0) {
        ClearResult();
        return false;
    }
    if (size == 3)
        return true;
    DynamicArray<int32_t> merged(LabelNewDelete);
    if (!MergeConvexPolygons(vertices.Data(), uint32_t(vertices.Size() / 2), elements.Data(), uint32_t(elements.Size() / 3),
                             size, merged)) {
        ClearResult();
        return false;
    }
    // The merged indices replace the triangles only on success, and polygonSize changes with them
    // so that ElementCount matches the new row width.
    elements = static_cast<DynamicArray<int32_t>&&>(merged);
    polygonSize = size;
    return true;
}

void PolygonTessellator::OnBegin(unsigned int type, void* self)
{
    // Tessellate counts on three indices per triangle, which a fan or strip would break.
    if (type != GL_TRIANGLES)
        static_cast<PolygonTessellator*>(self)->failed = true;
}

void PolygonTessellator::OnEdgeFlag(unsigned char, void*) {}

void PolygonTessellator::OnVertex(void* vertexData, void* self)
{
    PolygonTessellator* tessellator = static_cast<PolygonTessellator*>(self);
    if (!tessellator->elements.PushBack(static_cast<VertexRecord*>(vertexData)->index))
        tessellator->failed = true;
}

// GLU calls this where it needs a vertex that the input lacks, such as a crossing, and later hands
// the new record to OnVertex.
void PolygonTessellator::OnCombine(const double coordinates[3], void*[4], const float[4], void** vertexOut,
                                   void* self)
{
    PolygonTessellator* tessellator = static_cast<PolygonTessellator*>(self);
    *vertexOut = nullptr;
    // Each record is allocated on its own, so its address holds while combined grows; once pushed,
    // it lives until FreeCombined.
    VertexRecord* record = NewLabelled<VertexRecord>(LabelNewDelete);
    if (record == nullptr || !tessellator->combined.PushBack(record)) {
        DeleteLabelled(record, LabelNewDelete);
        tessellator->failed = true;
        return;
    }
    record->coordinates[0] = coordinates[0];
    record->coordinates[1] = coordinates[1];
    record->coordinates[2] = 0.0;
    // Taken before the coordinates are appended: with 8 points present Size() is 16, and the new
    // vertex gets index 8.
    record->index = int32_t(tessellator->vertices.Size() / 2);
    if (!tessellator->vertices.PushBack(float(coordinates[0])) || !tessellator->vertices.PushBack(float(coordinates[1])))
        tessellator->failed = true;
    *vertexOut = record;
}

void PolygonTessellator::OnError(unsigned int, void* self) { static_cast<PolygonTessellator*>(self)->failed = true; }
