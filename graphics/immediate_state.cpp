/*
 * Takes vertices one call at a time and draws them through the device's dynamic geometry buffer.
 * Begin opens a chunk, the setters change a current vertex, AddVertex copies that vertex into the
 * chunk, and End draws what is there; a chunk that fills up is drawn and replaced on the way. A
 * null writePointer means no chunk is open, and AddVertex and End then do nothing. A separate
 * table holds the triangles of a dodecahedron, built on first use.
 */
#include "graphics/immediate_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "graphics/graphics_device.h"
#include "graphics/vertex_format.h"

namespace {

// The immediate vertex as a channel table: seven float channels in stream 0, the tangent absent.
const ChannelInfo ImmediateChannels[VertexChannel::Count] = {
    {0, 0, VertexChannelFormat::Float32, 3},  {0, 12, VertexChannelFormat::Float32, 3},
    {0, 24, VertexChannelFormat::Float32, 4}, {0, 40, VertexChannelFormat::Float32, 3},
    {0, 52, VertexChannelFormat::Float32, 3}, {0, 64, VertexChannelFormat::Float32, 3},
    {0, 76, VertexChannelFormat::Float32, 3}, {0, 0, 0, 0},
};

struct Corner {
    float x, y, z;
};

// Builds the dodecahedron from its twenty corners: each face is the five corners nearest one of
// the twelve face directions (the icosahedron's corners), ordered by angle around it.
struct DodecahedronTable {
    // 12 faces x 3 triangles x 3 corners = 108.
    float corners[108][3];

    DodecahedronTable()
    {
        const float phi = (1.0f + std::sqrt(5.0f)) * 0.5f;
        const float inverse = 1.0f / phi;
        Corner points[20];
        int32_t count = 0;
        for (int32_t i = 0; i < 8; ++i)
            points[count++] = {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
        // These twelve corners lie as far out as the cube corners, since 0.618^2 + 1.618^2 = 3, so
        // one radius fits all twenty.
        for (int32_t i = 0; i < 4; ++i) {
            const float a = i & 1 ? inverse : -inverse;
            const float b = i & 2 ? phi : -phi;
            points[count++] = {0, a, b};
            points[count++] = {a, b, 0};
            points[count++] = {b, 0, a};
        }
        Corner faces[12];
        int32_t faceCount = 0;
        // phi sits on the axis where the corners above carry 1 / phi. That match gives each
        // direction exactly five nearest corners: for (0, phi, 1) they score about 2.618 and the
        // next ones 0.618, a gap that rounding cannot bridge.
        for (int32_t i = 0; i < 4; ++i) {
            const float a = i & 1 ? 1.0f : -1.0f;
            const float b = i & 2 ? phi : -phi;
            faces[faceCount++] = {0, b, a};
            faces[faceCount++] = {b, a, 0};
            faces[faceCount++] = {a, 0, b};
        }
        const float radius = std::sqrt(3.0f);
        int32_t written = 0;
        for (const Corner& normal : faces) {
            // The five nearest corners share the largest dot product with the face direction.
            int32_t chosen[5];
            float dots[20];
            for (int32_t i = 0; i < 20; ++i)
                dots[i] = points[i].x * normal.x + points[i].y * normal.y + points[i].z * normal.z;
            int32_t order[20];
            for (int32_t i = 0; i < 20; ++i)
                order[i] = i;
            std::sort(order, order + 20, [&](int32_t l, int32_t r) { return dots[l] > dots[r]; });
            std::copy(order, order + 5, chosen);
            // Angles in the face plane, from two axes perpendicular to the normal.
            Corner centre{0, 0, 0};
            for (int32_t index : chosen) {
                centre.x += points[index].x / 5;
                centre.y += points[index].y / 5;
                centre.z += points[index].z / 5;
            }
            const Corner first{points[chosen[0]].x - centre.x, points[chosen[0]].y - centre.y,
                               points[chosen[0]].z - centre.z};
            // The cross product of normal and first lies in the face plane too, but is about 1.9
            // times as long as first. That distorts the angles without changing their order, and
            // the order is what the sort below uses.
            const Corner second{normal.y * first.z - normal.z * first.y, normal.z * first.x - normal.x * first.z,
                                normal.x * first.y - normal.y * first.x};
            float angles[5];
            for (int32_t k = 0; k < 5; ++k) {
                const Corner d{points[chosen[k]].x - centre.x, points[chosen[k]].y - centre.y,
                               points[chosen[k]].z - centre.z};
                angles[k] = std::atan2(d.x * second.x + d.y * second.y + d.z * second.z,
                                       d.x * first.x + d.y * first.y + d.z * first.z);
            }
            int32_t ring[5] = {0, 1, 2, 3, 4};
            std::sort(ring, ring + 5, [&](int32_t l, int32_t r) { return angles[l] < angles[r]; });
            // The ring is convex, so a fan from its first corner covers it: (0, 1, 2), (0, 2, 3),
            // (0, 3, 4).
            for (int32_t fan = 1; fan <= 3; ++fan) {
                for (int32_t k : {ring[0], ring[fan], ring[fan + 1]}) {
                    corners[written][0] = points[chosen[k]].x / radius;
                    corners[written][1] = points[chosen[k]].y / radius;
                    corners[written][2] = points[chosen[k]].z / radius;
                    ++written;
                }
            }
        }
    }
};

}  // namespace

const float (&ImmediateDodecahedronCorners())[108][3]
{
    // Built on the first call; the returned reference stays valid afterwards.
    static const DodecahedronTable table;
    return table.corners;
}

ImmediateState::ImmediateState(GraphicsDevice& owner) : device(owner)
{
    format = NewLabelled<VertexFormat>(LabelGraphicsDevice, ImmediateChannels, false);
    ResetCurrentVertex();
}

ImmediateState::~ImmediateState() { DeleteLabelled(format, LabelGraphicsDevice); }

void ImmediateState::ResetCurrentVertex()
{
    current = ImmediateVertexData{};
    std::copy(DefaultColor, DefaultColor + 4, current.color);
}

uint32_t ImmediateState::PrimitiveCount(int32_t kind, uint32_t n)
{
    // Vertices left over after the last whole primitive are not counted: 5 give 1 triangle, or 3
    // in a strip. The tests on n keep the unsigned subtraction from wrapping for short strips.
    switch (kind) {
    case GeometryTopology::Triangles: return n / 3;
    case GeometryTopology::TriangleStrip: return n >= 2 ? n - 2 : 0;
    case GeometryTopology::Quads: return n / 4;
    case GeometryTopology::Lines: return n / 2;
    case GeometryTopology::LineStrip: return n >= 1 ? n - 1 : 0;
    case GeometryTopology::Points: return n;
    default: return 0;
    }
}

void ImmediateState::AcquireChunk()
{
    // Cleared first, so a missing buffer or a refused chunk leaves the state closed.
    writePointer = nullptr;
    vertexCount = 0;
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    if (buffer->BeginChunk(sizeof(ImmediateVertexData), ChunkVertexCount, 0, topology, chunk))
        writePointer = static_cast<unsigned char*>(chunk.vertices);
}

void ImmediateState::Begin(int32_t kind, const uint32_t* mask)
{
    // A Begin while a chunk is open changes nothing: the running topology and mask stay until End.
    if (writePointer != nullptr)
        return;
    channelMask = mask != nullptr ? *mask : defaultChannelMask;
    // Has to be set before AcquireChunk, which passes it on to the buffer.
    topology = kind;
    AcquireChunk();
    // Attributes set before Begin are lost here; afterwards they carry over from vertex to vertex
    // until changed.
    ResetCurrentVertex();
}

void ImmediateState::SetNormal(float x, float y, float z)
{
    current.normal[0] = x;
    current.normal[1] = y;
    current.normal[2] = z;
}

void ImmediateState::SetColor(float r, float g, float b, float a)
{
    current.color[0] = r;
    current.color[1] = g;
    current.color[2] = b;
    current.color[3] = a;
}

void ImmediateState::SetTexCoordAll(float x, float y, float z)
{
    for (int32_t unit = 0; unit < TexCoordUnitCount; ++unit)
        SetTexCoord(unit, x, y, z);
}

void ImmediateState::SetTexCoord(int32_t unit, float x, float y, float z)
{
    if (unit < 0 || unit >= TexCoordUnitCount)
        return;
    current.texCoords[unit][0] = x;
    current.texCoords[unit][1] = y;
    current.texCoords[unit][2] = z;
}

void ImmediateState::AddVertex(float x, float y, float z)
{
    if (writePointer == nullptr)
        return;
    current.position[0] = x;
    current.position[1] = y;
    current.position[2] = z;
    std::memcpy(writePointer, &current, sizeof(current));
    writePointer += sizeof(current);
    ++vertexCount;
    // Saves the second-to-last vertex of the chunk, because a strip cannot continue in a new chunk
    // without its last two.
    if (vertexCount == ChunkVertexCount - 1 && topology == GeometryTopology::TriangleStrip)
        saved = current;
    if (vertexCount < ChunkVertexCount)
        return;
    DrawOpenChunk();
    // AcquireChunk is used rather than Begin, which would reset the current vertex that is copied
    // again below. If it fails, further vertices are dropped until the next Begin.
    AcquireChunk();
    if (writePointer != nullptr && topology == GeometryTopology::TriangleStrip) {
        std::memcpy(writePointer, &saved, sizeof(saved));
        std::memcpy(writePointer + sizeof(saved), &current, sizeof(current));
        writePointer += 2 * sizeof(current);
        vertexCount = 2;
    }
}

void ImmediateState::DrawOpenChunk()
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    const uint32_t primitives = PrimitiveCount(topology, vertexCount);
    VertexDeclaration* declaration = format->GetDeclaration(channelMask);
    if (buffer != nullptr) {
        buffer->EndChunk(chunk, vertexCount, 0);
        // After a refill the chunk may hold just the two carried strip vertices, which make 0
        // primitives; it is then ended and retired without a draw.
        if (primitives > 0)
            buffer->DrawChunk(chunk, channelMask, format->GetChannelMask(), declaration, nullptr, 0);
        // The handle goes with this call, so the chunk is never drawn again.
        buffer->RetireChunk(chunk);
    }
    // Closes the state, so that the next Begin can open a chunk.
    chunk = ChunkHandle{};
    writePointer = nullptr;
    vertexCount = 0;
}

void ImmediateState::End()
{
    if (writePointer == nullptr)
        return;
    DrawOpenChunk();
}
