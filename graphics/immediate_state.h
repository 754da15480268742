#pragma once
// ImmediateState: immediate-mode drawing of one device. Code begins a primitive, sets the
// attributes of the next vertex and emits vertices; they go straight into 768-vertex chunks of
// the device's dynamic geometry buffer, and a chunk is drawn when it is full or when the
// primitive ends. A triangle strip continues across chunks (the new chunk starts with the last
// two vertices of the old one); other topologies restart empty, so a line strip loses the
// segment that joins two chunks. A chunk that cannot be acquired drops the vertices until the
// next Begin.
//
// The device's thread only.

#include <cstddef>
#include <cstdint>

#include "graphics/dynamic_geometry_buffer.h"

class GraphicsDevice;
class VertexFormat;

// One immediate vertex, 88 bytes of 32-bit floats.
struct ImmediateVertexData {
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertexData) == 88, "the immediate vertex is 88 bytes");
static_assert(offsetof(ImmediateVertexData, normal) == 12 && offsetof(ImmediateVertexData, color) == 24 &&
                  offsetof(ImmediateVertexData, texCoords) == 40,
              "position, normal, colour and texture coordinates sit at bytes 0, 12, 24 and 40");

class alignas(16) ImmediateState {
public:
    static constexpr uint32_t ChunkVertexCount = 768;
    static constexpr uint32_t DefaultChannelMask = 0x7Fu;
    static constexpr int32_t TexCoordUnitCount = 4;
    // The colour a primitive's vertices take until SetColor.
    static constexpr float DefaultColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    explicit ImmediateState(GraphicsDevice& device);
    ~ImmediateState();
    ImmediateState(const ImmediateState&) = delete;
    ImmediateState& operator=(const ImmediateState&) = delete;

    // Ignored while a primitive is open. channelMask null takes the default mask.
    void Begin(int32_t topology, const uint32_t* channelMask);
    void SetNormal(float x, float y, float z);
    void SetColor(float r, float g, float b, float a);
    void SetTexCoordAll(float x, float y, float z);
    // Units 0 to 3; any other unit is ignored.
    void SetTexCoord(int32_t unit, float x, float y, float z);
    void AddVertex(float x, float y, float z);
    // Draws what the open primitive holds; nothing when none is open.
    void End();

    bool IsOpen() const { return writePointer != nullptr; }
    const ImmediateVertexData& CurrentVertex() const { return current; }
    VertexFormat& Format() { return *format; }
    // Zeroes the current vertex but for the default colour.
    void ResetCurrentVertex();

    // Triangles n / 3, strip n - 2, quads n / 4, lines n / 2, line strip n - 1, points n;
    // 0 for fewer vertices than one primitive and for any other topology.
    static uint32_t PrimitiveCount(int32_t topology, uint32_t vertexCount);

private:
    void AcquireChunk();
    void DrawOpenChunk();

    GraphicsDevice& device;
    uint32_t channelMask = DefaultChannelMask;
    uint32_t defaultChannelMask = DefaultChannelMask;
    VertexFormat* format = nullptr;
    unsigned char* writePointer = nullptr;
    ChunkHandle chunk;
    ImmediateVertexData current{};
    ImmediateVertexData saved{};
    int32_t topology = GeometryTopology::Triangles;
    uint32_t vertexCount = 0;
};

// The shapes of GraphicsDevice::DrawImmediateShape.
namespace ImmediateShape {
constexpr int32_t Cube = 0;
constexpr int32_t Dodecahedron = 1;
}  // namespace ImmediateShape

// The dodecahedron's 108 triangle-list corners on the unit sphere: twelve pentagons, each as three
// triangles fanned from its first corner, wound counter-clockwise seen from outside.
const float (&ImmediateDodecahedronCorners())[108][3];
