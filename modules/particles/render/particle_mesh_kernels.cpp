#include "modules/particles/render/particle_mesh_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/memory_manager.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "math/matrix3x3.h"
#include "math/quaternion.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/render/particle_simd4.h"
#include "modules/particles/render/particle_vertex_writer.h"

namespace ParticleMesh {
namespace {

// A channel of the mesh as the kernel walks it: a pointer and a stride (0 for a constant).
struct Channel {
    const uint8_t* data;
    uint32_t stride;
};

const float ZeroFloats[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// Above every frame of a 4095 x 4095 sheet, below the int32 range.
constexpr float MaxSheetFrame = 1073741824.0f;
const uint32_t WhiteColor = 0xFFFFFFFFu;

// A mesh vertex as the default layout's writer takes it: each coordinate of the position and
// of the normal already in all four lanes, as the products need them (SSE2 cannot broadcast
// from memory, and every particle would spread the same mesh again), and the texture pair in
// lanes 1 and 2 of the vertex's last block, beside the colour in lane 0. 112 bytes a vertex,
// held in the thread's temporary stack.
struct SpreadVertex {
    __m128 position[3];
    __m128 normal[3];
    __m128 texture;
};

struct MeshChannels {
    Channel position;
    Channel normal;
    Channel tangent;
    Channel color;
    Channel uv[4];
    uint32_t vertexCount;
    // Set when the draw takes the default layout and the mesh is small enough.
    const SpreadVertex* spread;
};

MeshChannels ResolveChannels(const SharedMeshData& shared, uint32_t uvCount)
{
    const VertexData& vertices = shared.vertexData;
    auto channelOf = [&](int32_t channel, const void* replacement) {
        if (vertices.data != nullptr && vertices.HasChannel(channel))
            return Channel{vertices.GetChannelData(channel), vertices.GetChannelStride(channel)};
        return Channel{static_cast<const uint8_t*>(replacement), 0};
    };
    MeshChannels channels{};
    channels.vertexCount = vertices.data != nullptr ? vertices.vertexCount : 0;
    channels.position = channelOf(VertexChannel::Position, ZeroFloats);
    channels.normal = channelOf(VertexChannel::Normal, ZeroFloats);
    channels.tangent = channelOf(VertexChannel::Tangent, ZeroFloats);
    channels.color = channelOf(VertexChannel::Color, &WhiteColor);
    for (uint32_t set = 0; set < uvCount && set < 4; ++set) {
        const int32_t channel = VertexChannel::TexCoord0 + int32_t(set);
        if (vertices.data != nullptr && vertices.HasChannel(channel))
            channels.uv[set] = Channel{vertices.GetChannelData(channel), vertices.GetChannelStride(channel)};
        else
            channels.uv[set] = set > 0 ? channels.uv[set - 1] : Channel{reinterpret_cast<const uint8_t*>(ZeroFloats), 0};
    }
    return channels;
}

float ReadFloat(const uint8_t* at, uint32_t component)
{
    float value;
    std::memcpy(&value, at + 4 * component, 4);
    return value;
}

// What the kernel needs of one particle beyond the mesh.
struct ParticleFrame {
    Matrix4x4f transform;
    float rotation[9];  // column-major, rotation only
    float pivotOffset[3];
    uint32_t color;
    ParticleVertexExtras extras;
    float sheetFrame;
};

void Rotate(const float (&r)[9], const float* v, float* out)
{
    out[0] = r[0] * v[0] + r[3] * v[1] + r[6] * v[2];
    out[1] = r[1] * v[0] + r[4] * v[1] + r[7] * v[2];
    out[2] = r[2] * v[0] + r[5] * v[1] + r[8] * v[2];
}

// The mesh colour times the particle colour, byte by byte: ((mesh + 1) x particle) / 256.
inline uint32_t MixColors(const uint8_t* meshBytes, uint32_t particleColor)
{
    uint8_t particleBytes[4];
    std::memcpy(particleBytes, &particleColor, 4);
    uint8_t mixed[4];
    for (int k = 0; k < 4; ++k)
        mixed[k] = uint8_t(((uint32_t(meshBytes[k]) + 1) * particleBytes[k]) >> 8);
    uint32_t word;
    std::memcpy(&word, mixed, 4);
    return word;
}

// The mesh's vertices spread into lanes, from its channels.
void SpreadMesh(const MeshChannels& channels, SpreadVertex* spread)
{
    const uint8_t* position = channels.position.data;
    const uint8_t* normal = channels.normal.data;
    const uint8_t* uv = channels.uv[0].data;
    for (uint32_t vertex = 0; vertex < channels.vertexCount; ++vertex) {
        SpreadVertex& out = spread[vertex];
        const __m128 p = ParticleSimd4::Load3(position);
        const __m128 n = ParticleSimd4::Load3(normal);
        out.position[0] = ParticleSimd4::Broadcast<0>(p);
        out.position[1] = ParticleSimd4::Broadcast<1>(p);
        out.position[2] = ParticleSimd4::Broadcast<2>(p);
        out.normal[0] = ParticleSimd4::Broadcast<0>(n);
        out.normal[1] = ParticleSimd4::Broadcast<1>(n);
        out.normal[2] = ParticleSimd4::Broadcast<2>(n);
        out.texture = _mm_castsi128_ps(_mm_slli_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uv)), 4));
        position += channels.position.stride;
        normal += channels.normal.stride;
        uv += channels.uv[0].stride;
    }
}

// The spread meshes of a draw, in the thread's temporary stack, freed in reverse.
struct SpreadMeshes {
    SpreadVertex* meshes[ParticleMeshSet::MaxMeshes] = {};
    uint32_t count = 0;
    ~SpreadMeshes()
    {
        while (count > 0)
            if (SpreadVertex* spread = meshes[--count])
                MemFree(spread, LabelTempThread);
    }
};

// The default mesh layout (position, normal, colour, UV0: 36 bytes) in three 16-byte stores a
// vertex: each store's last lane is written over by the next one, and the vertex after, so
// only the last vertex ends with an exact store and nothing is written past it. The sums are
// the general writer's, in the same order, on the spread coordinates (the pivot added to each).
void WriteDefaultVertices(const MeshChannels& channels, const ParticleFrame& frame, __m128 c0, __m128 c1, __m128 c2,
                          __m128 c3, __m128 r0, __m128 r1, __m128 r2, uint32_t constantColor, uint8_t*& cursor)
{
    constexpr uint32_t Stride = 12 + 12 + 4 + 8;
    const __m128 pivot[3] = {_mm_set1_ps(frame.pivotOffset[0]), _mm_set1_ps(frame.pivotOffset[1]),
                             _mm_set1_ps(frame.pivotOffset[2])};
    const uint8_t* color = channels.color.data;
    const bool constant = channels.color.stride == 0;
    const __m128i constantWord = _mm_cvtsi32_si128(int32_t(constantColor));
    uint8_t* out = cursor;
    const SpreadVertex* vertex = channels.spread;
    const SpreadVertex* last = vertex + (channels.vertexCount - 1);
    for (;; ++vertex, out += Stride) {
        const __m128 position = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_add_ps(vertex->position[0], pivot[0])),
                                  _mm_mul_ps(c1, _mm_add_ps(vertex->position[1], pivot[1]))),
                       _mm_mul_ps(c2, _mm_add_ps(vertex->position[2], pivot[2]))),
            c3);
        const __m128 normal = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, vertex->normal[0]), _mm_mul_ps(r1, vertex->normal[1])),
                                         _mm_mul_ps(r2, vertex->normal[2]));
        _mm_storeu_ps(reinterpret_cast<float*>(out), position);
        _mm_storeu_ps(reinterpret_cast<float*>(out + 12), normal);
        const __m128i word = constant ? constantWord : _mm_cvtsi32_si128(int32_t(MixColors(color, frame.color)));
        const __m128i tail = _mm_or_si128(_mm_castps_si128(vertex->texture), word);
        if (vertex == last) {
            ParticleSimd4::Store3(out + 24, _mm_castsi128_ps(tail));
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), tail);
        color += channels.color.stride;
    }
    cursor = out + Stride;
}

template <bool Sheet, bool WithNormal, bool WithColor, bool WithTangent>
void WriteVertices(const MeshChannels& channels, const ParticleDrawData& draw, const ParticleFrame& frame,
                   uint32_t mask, uint32_t uvCount, uint8_t*& cursor)
{
    Channel position = channels.position;
    Channel normal = channels.normal;
    Channel tangent = channels.tangent;
    Channel color = channels.color;
    Channel uv[4] = {channels.uv[0], channels.uv[1], channels.uv[2], channels.uv[3]};
    const bool custom = (mask & ParticleVertexStream::CustomBlockMask) != 0;
    const Matrix4x4f& m = frame.transform;
    // Mended: a tile count of 0 in the flags is taken as 1 for the column and row.
    const int32_t tilesX = int32_t(ParticleDrawFlags::TilesX(draw.drawFlags) > 0 ? ParticleDrawFlags::TilesX(draw.drawFlags) : 1);
    // The matrix columns and rotation columns, lane 3 of the rotation zero; the position and
    // normal products are the scalar formulas' sums in the same order, four lanes at once.
    const __m128 c0 = _mm_loadu_ps(m.data);
    const __m128 c1 = _mm_loadu_ps(m.data + 4);
    const __m128 c2 = _mm_loadu_ps(m.data + 8);
    const __m128 c3 = _mm_loadu_ps(m.data + 12);
    const __m128 pivot = _mm_setr_ps(frame.pivotOffset[0], frame.pivotOffset[1], frame.pivotOffset[2], 0.0f);
    const __m128 r0 = ParticleSimd4::Load3(frame.rotation);
    const __m128 r1 = ParticleSimd4::Load3(frame.rotation + 3);
    const __m128 r2 = ParticleSimd4::Load3(frame.rotation + 6);
    // A mesh without colours mixes one constant white with the particle's colour.
    [[maybe_unused]] const uint32_t constantColor = MixColors(reinterpret_cast<const uint8_t*>(&WhiteColor), frame.color);
    if constexpr (!Sheet && WithNormal && WithColor && !WithTangent) {
        if (channels.spread != nullptr && channels.vertexCount > 0) {
            WriteDefaultVertices(channels, frame, c0, c1, c2, c3, r0, r1, r2, constantColor, cursor);
            return;
        }
    }
    ParticleVertexWriter writer{cursor, mask};
    for (uint32_t vertex = 0; vertex < channels.vertexCount; ++vertex) {
        const __m128 p = _mm_add_ps(ParticleSimd4::Load3(position.data), pivot);
        ParticleSimd4::Store3(writer.cursor, _mm_add_ps(ParticleSimd4::Linear(c0, c1, c2, p), c3));
        writer.cursor += 12;
        if constexpr (WithNormal) {
            ParticleSimd4::Store3(writer.cursor, ParticleSimd4::Linear(r0, r1, r2, ParticleSimd4::Load3(normal.data)));
            writer.cursor += 12;
        }
        if constexpr (WithColor)
            writer.Word(color.stride == 0 ? constantColor : MixColors(color.data, frame.color));
        for (uint32_t set = 0; set < uvCount; ++set) {
            float u = ReadFloat(uv[set].data, 0);
            float v = ReadFloat(uv[set].data, 1);
            float extra[2] = {0.0f, 0.0f};
            if constexpr (Sheet) {
                if ((draw.drawFlags & (ParticleDrawFlags::SheetUV0 << set)) != 0) {
                    const float frameF = frame.sheetFrame * draw.sheetTileCount;
                    // A position that is not a number (from curves that are not) takes frame 0
                    // rather than an undefined conversion.
                    const int32_t current = frameF >= 0.0f && frameF < MaxSheetFrame ? int32_t(frameF) : 0;
                    const int32_t f = set != 0 ? current + 1 : current;
                    const int32_t column = f % tilesX;
                    const int32_t row = f / tilesX;
                    u = float(column) * draw.sheetInvTilesX + u * draw.sheetInvTilesX;
                    v = (1.0f - draw.sheetInvTilesY) - float(row) * draw.sheetInvTilesY + v * draw.sheetInvTilesY;
                    extra[0] = frameF - float(current);
                    extra[1] = frameF;
                }
            }
            const float pair[2] = {u, v};
            writer.Floats(pair, 2);
            if (set == 1)
                writer.Floats(extra, 2);
        }
        if (custom) {
            const ParticleVertexExtras& e = frame.extras;
            if (writer.Has(ParticleVertexStream::Center)) {
                const float centre[4] = {m.data[12], m.data[13], m.data[14], float(vertex)};
                writer.Floats(centre, 4);
            }
            if (writer.Has(ParticleVertexStream::Size))
                writer.Floats(e.size, 3);
            if (writer.Has(ParticleVertexStream::Rotation))
                writer.Floats(e.rotation, 3);
            if (writer.Has(ParticleVertexStream::Velocity))
                writer.Floats(e.velocity, 3);
            if (writer.Has(ParticleVertexStream::Lifetime))
                writer.Floats(e.lifetime, 2);
            if (writer.Has(ParticleVertexStream::Custom1))
                writer.Floats(e.custom1, 4);
            if (writer.Has(ParticleVertexStream::Custom2))
                writer.Floats(e.custom2, 4);
            if (writer.Has(ParticleVertexStream::Random))
                writer.Floats(e.random, 4);
        }
        if constexpr (WithTangent) {
            const float t[3] = {ReadFloat(tangent.data, 0), ReadFloat(tangent.data, 1), ReadFloat(tangent.data, 2)};
            float rotated[4];
            Rotate(frame.rotation, t, rotated);
            rotated[3] = ReadFloat(tangent.data, 3);
            writer.Floats(rotated, 4);
        }
        position.data += position.stride;
        normal.data += normal.stride;
        tangent.data += tangent.stride;
        color.data += color.stride;
        for (uint32_t set = 0; set < uvCount; ++set)
            uv[set].data += uv[set].stride;
    }
    cursor = writer.cursor;
}

using VertexKernel = void (*)(const MeshChannels&, const ParticleDrawData&, const ParticleFrame&, uint32_t, uint32_t,
                              uint8_t*&);

template <bool Sheet>
constexpr VertexKernel KernelTable[8] = {
    &WriteVertices<Sheet, false, false, false>, &WriteVertices<Sheet, false, false, true>,
    &WriteVertices<Sheet, false, true, false>,  &WriteVertices<Sheet, false, true, true>,
    &WriteVertices<Sheet, true, false, false>,  &WriteVertices<Sheet, true, false, true>,
    &WriteVertices<Sheet, true, true, false>,   &WriteVertices<Sheet, true, true, true>,
};

VertexKernel SelectKernel(uint32_t drawFlags, uint32_t mask)
{
    const uint32_t index = ((mask & ParticleVertexStream::Normal) != 0 ? 4 : 0) +
                           ((mask & ParticleVertexStream::Color) != 0 ? 2 : 0) +
                           ((mask & ParticleVertexStream::Tangent) != 0 ? 1 : 0);
    return (drawFlags & ParticleDrawFlags::SheetFrames) != 0 ? KernelTable<true>[index] : KernelTable<false>[index];
}

// The rotations (column-major 3 x 3, as Matrix3x3 holds them) of four particles turned about
// their axes: each axis normalised (the default axis when too short), the quaternion of half
// the angle, then Matrix3x3::FromQuaternion's products. Every lane runs the scalar operations
// in the same order, so each value is bit for bit the one-particle frame's.
void AxisRotations4(const ParticleData& data, const uint32_t (&index)[4], float (&rotations)[4][9])
{
    __m128 axis[3];
    for (int k = 0; k < 3; ++k)
        axis[k] = _mm_set1_ps(DefaultAxis[k]);
    if (data.hasRotationAxis) {
        __m128 a[3];
        for (int k = 0; k < 3; ++k) {
            const float* stream = data.rotationAxis[k].Floats();
            a[k] = _mm_setr_ps(stream[index[0]], stream[index[1]], stream[index[2]], stream[index[3]]);
        }
        const __m128 length =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], a[0]), _mm_mul_ps(a[1], a[1])), _mm_mul_ps(a[2], a[2])));
        const __m128 usable = _mm_cmpgt_ps(length, _mm_set1_ps(MinAxisLength));
        for (int k = 0; k < 3; ++k)
            axis[k] = ParticleSimd4::Select(usable, _mm_div_ps(a[k], length), axis[k]);
    }
    // The C library's sine and cosine, lane by lane, as the one-particle frame takes them.
    alignas(16) float sines[4];
    alignas(16) float cosines[4];
    const float* angles = data.rotation[2].Floats();
    for (int lane = 0; lane < 4; ++lane) {
        const float half = angles[index[lane]] * HalfAngle;
        sines[lane] = std::sin(half);
        cosines[lane] = std::cos(half);
    }
    const __m128 sine = _mm_load_ps(sines);
    const __m128 x = _mm_mul_ps(axis[0], sine);
    const __m128 y = _mm_mul_ps(axis[1], sine);
    const __m128 z = _mm_mul_ps(axis[2], sine);
    const __m128 w = _mm_load_ps(cosines);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 x2 = _mm_mul_ps(x, two);
    const __m128 y2 = _mm_mul_ps(y, two);
    const __m128 z2 = _mm_mul_ps(z, two);
    const __m128 xx = _mm_mul_ps(x, x2);
    const __m128 yy = _mm_mul_ps(y, y2);
    const __m128 zz = _mm_mul_ps(z, z2);
    const __m128 xy = _mm_mul_ps(x, y2);
    const __m128 xz = _mm_mul_ps(x, z2);
    const __m128 yz = _mm_mul_ps(y, z2);
    const __m128 wx = _mm_mul_ps(w, x2);
    const __m128 wy = _mm_mul_ps(w, y2);
    const __m128 wz = _mm_mul_ps(w, z2);
    const __m128 columns[9] = {
        _mm_sub_ps(one, _mm_add_ps(yy, zz)), _mm_add_ps(xy, wz), _mm_sub_ps(xz, wy),
        _mm_sub_ps(xy, wz), _mm_sub_ps(one, _mm_add_ps(xx, zz)), _mm_add_ps(yz, wx),
        _mm_add_ps(xz, wy), _mm_sub_ps(yz, wx), _mm_sub_ps(one, _mm_add_ps(xx, yy)),
    };
    alignas(16) float lanes[9][4];
    for (int element = 0; element < 9; ++element)
        _mm_store_ps(lanes[element], columns[element]);
    for (int lane = 0; lane < 4; ++lane)
        for (int element = 0; element < 9; ++element)
            rotations[lane][element] = lanes[element][lane];
}

// The rotation of a particle turned by its three angles.
void EulerRotation(const ParticleData& data, uint32_t i, float (&rotation)[9])
{
    Quaternionf q;
    Quaternionf::FromEulerOrdered(
        Vector3f(data.rotation[0].Floats()[i], data.rotation[1].Floats()[i], data.rotation[2].Floats()[i]),
        RotationOrder::ZXY, q);
    const Matrix3x3 matrix = Matrix3x3::FromQuaternion(q);
    std::memcpy(rotation, matrix.data, sizeof rotation);
}

void BuildFrame(const ParticleDrawData& draw, const ParticleData& data, const GeometryScratch& scratch, uint32_t i,
                bool skipSystemScale, const float (&rotation)[9], ParticleFrame& frame)
{
    const ParticleRenderSettings& settings = draw.renderSettings;
    const Vector3f p(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]);
    float s[3] = {scratch.sizesX[i], scratch.sizesX[i], scratch.sizesX[i]};
    if (data.hasSize3D) {
        s[1] = scratch.sizesY[i];
        s[2] = scratch.sizesZ[i];
    }
    const float age = data.ageFraction.Floats()[i];
    if (age >= EndOfLife)
        std::memcpy(s, DeadSize, sizeof(s));
    frame.pivotOffset[0] = settings.pivot.x * s[0];
    frame.pivotOffset[1] = -settings.pivot.z * s[1];
    frame.pivotOffset[2] = settings.pivot.y * s[2];

    // The rotation into both the rotation and the sized matrix; the transform starts as the
    // identity, so its last row stays (0, 0, 0, 1).
    Matrix4x4f& m = frame.transform;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) {
            const float value = rotation[column * 3 + row];
            frame.rotation[column * 3 + row] = value;
            m.data[column * 4 + row] = value * s[column];
        }
    m.data[12] = p.x;
    m.data[13] = p.y;
    m.data[14] = p.z;
    if (!skipSystemScale)
        m.Scale(draw.systemScale);
    frame.color = scratch.colors[i];
    frame.sheetFrame = scratch.sheetFrames != nullptr ? scratch.sheetFrames[i] : 0.0f;

    const uint32_t mask = settings.appliedStreamMask;
    if ((mask & ParticleVertexStream::CustomBlockMask) == 0)
        return;
    ParticleVertexExtras& e = frame.extras;
    for (int axis = 0; axis < 3; ++axis)
        e.size[axis] = data.size[data.hasSize3D ? axis : 0].Floats()[i];
    for (int axis = 0; axis < 3; ++axis)
        e.rotation[axis] = data.rotation[data.hasRotation3D ? axis : 2].Floats()[i];
    const float v[3] = {data.velocity[0].Floats()[i] + data.animatedVelocity[0].Floats()[i],
                        data.velocity[1].Floats()[i] + data.animatedVelocity[1].Floats()[i],
                        data.velocity[2].Floats()[i] + data.animatedVelocity[2].Floats()[i]};
    Rotate(frame.rotation, v, e.velocity);
    e.lifetime[0] = age * LifetimeAgeFactor;
    e.lifetime[1] = data.inverseStartLifetime.Floats()[i];
    ReadCustomData(data, 0, i, e.custom1);
    ReadCustomData(data, 1, i, e.custom2);
    const uint32_t seed = data.randomSeed.Words()[i];
    e.random[0] = ParticleRandom::Float01(seed);
    e.random[1] = ParticleRandom::Float01(seed + 1);
    e.random[2] = ParticleRandom::Float01(seed + 2);
    e.random[3] = ParticleRandom::Float01(seed + TruncatedSeedStep(age * RandomAgeFactor));
}

void Generate(const ParticleDrawData& draw, const ParticleData& data, const GeometryScratch& scratch,
              uint8_t* vertices, uint16_t* indices, bool multiple)
{
    const ParticleMeshSet& set = draw.meshSet;
    const uint32_t meshCount = set.meshCount < ParticleMeshSet::MaxMeshes ? set.meshCount : ParticleMeshSet::MaxMeshes;
    if (meshCount == 0 || vertices == nullptr)
        return;
    const ParticleRenderSettings& settings = draw.renderSettings;
    const uint32_t uvCount = settings.uvStreamCount < 4 ? settings.uvStreamCount : 4;
    MeshChannels channels[ParticleMeshSet::MaxMeshes];
    for (uint32_t mesh = 0; mesh < meshCount; ++mesh)
        channels[mesh] = set.meshes[mesh].shared != nullptr ? ResolveChannels(*set.meshes[mesh].shared, uvCount)
                                                            : MeshChannels{};
    const VertexKernel kernel = SelectKernel(draw.drawFlags, settings.appliedStreamMask);
    // The default layout: the kernel of normals and colours without sheet frames or tangents,
    // one texture set and no custom streams.
    SpreadMeshes spread;
    if (kernel == &WriteVertices<false, true, true, false> && uvCount == 1 &&
        (settings.appliedStreamMask & ParticleVertexStream::CustomBlockMask) == 0)
        for (uint32_t mesh = 0; mesh < meshCount; ++mesh, ++spread.count) {
            const uint32_t vertexCount = channels[mesh].vertexCount;
            if (vertexCount == 0 || vertexCount > SpreadVertexLimit)
                continue;
            spread.meshes[mesh] =
                static_cast<SpreadVertex*>(MemAlloc(sizeof(SpreadVertex) * vertexCount, 16, LabelTempThread, 0));
            SpreadMesh(channels[mesh], spread.meshes[mesh]);
            channels[mesh].spread = spread.meshes[mesh];
        }
    // A unit scale changes no matrix entry, so it is not applied.
    const Vector3f& systemScale = draw.systemScale;
    const bool unitScale = systemScale.x == 1.0f && systemScale.y == 1.0f && systemScale.z == 1.0f;
    const bool skipSystemScale = (draw.drawFlags & ParticleDrawFlags::SkipSystemScale) != 0 || unitScale;
    // Mended: the writes stop at the totals the planning reserved, whatever the store holds now.
    const uint64_t vertexRoom = set.TotalVertices();
    const uint64_t indexRoom = set.TotalIndices();
    uint64_t verticesWritten = 0;
    uint64_t indicesWritten = 0;
    uint8_t* cursor = vertices;
    uint32_t base = 0;
    uint32_t restarts = 0;
    const uint32_t count = data.ParticleCount();
    // The particle drawn j-th: sorted when there are sort entries.
    const auto drawnAt = [&](uint32_t j) { return scratch.sortEntries != nullptr ? scratch.sortEntries[j].index : j; };
    float rotations[4][9];
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t i = drawnAt(j);
        const uint32_t mesh = multiple ? ChooseMesh(data.randomSeed.Words()[i], meshCount) : 0;
        const ParticleMeshSet::Entry& entry = set.meshes[mesh];
        const uint32_t vertexCount = channels[mesh].vertexCount;
        if (uint64_t(base) + vertexCount >= ParticleMeshSet::ChunkVertexLimit) {
            base = 0;
            if (++restarts == ParticleMeshSet::MaxChunks)
                return;
        }
        if (verticesWritten + vertexCount > vertexRoom || indicesWritten + entry.indexCount > indexRoom)
            return;
        // The rotations of four particles in draw order at once (past the count the lanes
        // repeat the last particle).
        if (j % 4 == 0) {
            uint32_t group[4];
            for (uint32_t k = 0; k < 4; ++k)
                group[k] = drawnAt(std::min(j + k, count - 1));
            if (data.hasRotation3D) {
                for (uint32_t k = 0; k < 4; ++k)
                    EulerRotation(data, group[k], rotations[k]);
            } else {
                AxisRotations4(data, group, rotations);
            }
        }
        ParticleFrame frame;
        BuildFrame(draw, data, scratch, i, skipSystemScale, rotations[j % 4], frame);
        kernel(channels[mesh], draw, frame, settings.appliedStreamMask, uvCount, cursor);
        if (indices != nullptr && entry.indices != nullptr) {
            const uint32_t whole = entry.indexCount / 3 * 3;
            const __m128i offset = _mm_set1_epi16(int16_t(uint16_t(base)));
            uint32_t k = 0;
            for (; k + 8 <= whole; k += 8)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(indices + k),
                                 _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entry.indices + k)), offset));
            for (; k < whole; ++k)
                indices[k] = uint16_t(entry.indices[k] + base);
            // Mended: the slots of a list that is not a multiple of 3 get a degenerate index
            // inside the chunk instead of whatever the buffer held.
            for (uint32_t k = whole; k < entry.indexCount; ++k)
                indices[k] = uint16_t(base);
            indices += entry.indexCount;
        }
        verticesWritten += vertexCount;
        indicesWritten += entry.indexCount;
        base += vertexCount;
    }
}

}  // namespace

uint32_t ChooseMesh(uint32_t seed, uint32_t meshCount)
{
    if (meshCount <= 1)
        return 0;
    const float r = ParticleRandom::Float01(seed - MeshChoiceSeedOffset);
    const float step = float(1.0 / double(meshCount));
    for (uint32_t m = 0; m < meshCount; ++m) {
        const float low = float(m) * step;
        const float high = float(m + 1) * step;
        if (double(low) <= double(r) && double(r) <= double(high))
            return m;
    }
    // Mended: the planning and the writers both take mesh 0 here, so their totals agree.
    return 0;
}

void GenerateSingleMesh(const ParticleDrawData& draw, const ParticleData& data, const GeometryScratch& scratch,
                        uint8_t* vertices, uint16_t* indices)
{
    Generate(draw, data, scratch, vertices, indices, false);
}

void GenerateMultiMesh(const ParticleDrawData& draw, const ParticleData& data, const GeometryScratch& scratch,
                       uint8_t* vertices, uint16_t* indices)
{
    Generate(draw, data, scratch, vertices, indices, true);
}

}  // namespace ParticleMesh
