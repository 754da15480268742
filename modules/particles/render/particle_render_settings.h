#pragma once
// ParticleRenderSettings: how a particle renderer draws, kept as one block so that every
// per-camera draw record carries its own copy (the renderer may change while the jobs run).
// ParticleVertexStream: the bits of a vertex stream mask, shared by the layout builder and the
// kernels; inside a vertex the present streams follow channel order (position, normal, colour,
// the texture-coordinate streams in bit order), the tangent last.

#include <cstdint>

#include "math/vector3.h"

namespace ParticleVertexStream {
constexpr uint32_t Position = 0x1;
constexpr uint32_t Normal = 0x2;
constexpr uint32_t Tangent = 0x4;
constexpr uint32_t Color = 0x8;
constexpr uint32_t UV0 = 0x10;
constexpr uint32_t UV1 = 0x20;
constexpr uint32_t Center = 0x40;
constexpr uint32_t Size = 0x80;
constexpr uint32_t Rotation = 0x100;
constexpr uint32_t Velocity = 0x200;
constexpr uint32_t Lifetime = 0x400;
constexpr uint32_t Custom1 = 0x800;
constexpr uint32_t Custom2 = 0x1000;
constexpr uint32_t Random = 0x2000;
constexpr uint32_t BitCount = 14;
constexpr uint32_t All = 0x3fff;
// Position, normal, colour and the first texture coordinates: the billboard default.
constexpr uint32_t BillboardDefault = 27;
// Position and colour: the mesh default before the first mesh's channels join.
constexpr uint32_t MeshDefault = 9;
// Bits from Center up: the streams the mesh kernels write after the texture coordinates.
constexpr uint32_t CustomBlockMask = 0xFFFFFFC0u;
}  // namespace ParticleVertexStream

struct ParticleRenderSettings {
    enum RenderMode : uint16_t {
        Billboard = 0,
        StretchedBillboard = 1,
        HorizontalBillboard = 2,
        VerticalBillboard = 3,
        Meshes = 4,
        None = 5,
    };
    static constexpr uint16_t LastRenderMode = None;
    enum SortMode : uint16_t { Unsorted = 0, ByDepth = 1, ByRemainingLife = 2, ByAge = 3 };
    static constexpr uint16_t LastSortMode = ByAge;
    // renderAlignment: view plane (0), world (1), local (2), facing the camera position (3).
    enum Alignment : int32_t { ViewAlignment = 0, WorldAlignment = 1, LocalAlignment = 2, FacingAlignment = 3 };

    // Sizes are fractions of the view width.
    static constexpr float DefaultMaxParticleSize = 0.5f;
    static constexpr float SizeFloor = 0.0f;
    static constexpr float DefaultLengthScale = 2.0f;
    // The upper bound of normalDirection and its default (1: normals face the view).
    static constexpr float NormalDirectionBound = 1.0f;

    uint16_t renderMode = Billboard;
    uint16_t sortMode = Unsorted;
    float minParticleSize = 0.0f;
    float maxParticleSize = DefaultMaxParticleSize;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = DefaultLengthScale;
    float sortingFudge = 0.0f;
    float normalDirection = NormalDirectionBound;
    int32_t renderAlignment = ViewAlignment;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
    uint8_t useCustomVertexStreams = 0;
    // The useCustomVertexStreams value and the mask the current layout was built for.
    uint8_t appliedCustomStreams = 0;
    uint32_t vertexStreamMask = ParticleVertexStream::BillboardDefault;
    uint32_t appliedStreamMask = 0;
    uint16_t vertexStride = 0;
    uint16_t uvStreamCount = 0;
    // The longest bounds extent among the resolved meshes.
    float maxMeshExtent = 0.0f;

    void CopyFrom(const ParticleRenderSettings& source) { *this = source; }
    // Out-of-range sizes and normal directions read from files; the modes stay as read.
    void Validate();
    // Whether a kernel exists for the modes: others draw nothing and read no table.
    bool DrawsAnything() const { return renderMode < None && sortMode <= LastSortMode; }
};
