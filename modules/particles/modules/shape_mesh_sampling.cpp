// Mesh surface sampling: four points at a time on the cached mesh, a random vertex, a point on
// a triangle's edges or a point inside a triangle (the last two weighted by area), with the
// interpolated normal as the start direction and the vertex or submesh colour as the tint.
// Skinned shapes move each vertex by the snapshot's blend shapes and bones first.

#include <algorithm>
#include <cmath>

#include "graphics/mesh/blend_shapes.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "graphics/mesh/skin_job.h"
#include "math/color.h"
#include "modules/particles/modules/shape_module.h"
#include "modules/particles/modules/shape_random4.h"
#include "modules/particles/particle_data.h"

using namespace ShapeRandom;

namespace {

struct MeshChannels {
    StridedView position;
    StridedView normal;   // stride 0: the default normal
    StridedView color;    // stride 0: the submesh colours
    bool floatColors = false;
    bool swapRedBlue = false;
};

// The four attributes of one lane's vertex.
struct VertexSample {
    float position[3];
    float normal[3];
    uint32_t color;
};

uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

uint32_t ReadColor(const MeshChannels& channels, uint32_t vertex)
{
    uint32_t color = 0;
    if (channels.floatColors) {
        const float* c = channels.color.At<const float>(vertex);
        color = ColorRGBA32(FloatToIntRounded(c[0]), FloatToIntRounded(c[1]), FloatToIntRounded(c[2]),
                            FloatToIntRounded(c[3]))
                    .Word();
    } else {
        const uint8_t* c = channels.color.At<const uint8_t>(vertex);
        color = ColorRGBA32(c[0], c[1], c[2], c[3]).Word();
    }
    return channels.swapRedBlue ? SwapRedBlue(color) : color;
}

// Reads the four lanes' vertices (their indices checked against the vertex count when the
// cache was built and again here against the held block), moved by the skinning snapshot.
// False when the snapshot cannot give a vertex its matrix: the group is then not placed.
bool FetchVertexGroup(const MeshChannels& channels, const SkinJob* skinning, const uint32_t (&vertices)[4],
                             VertexSample (&out)[4])
{
    for (int lane = 0; lane < 4; ++lane) {
        VertexSample& s = out[lane];
        const float* p = channels.position.At<const float>(vertices[lane]);
        const float* n = channels.normal.stride != 0 ? channels.normal.At<const float>(vertices[lane])
                                                     : ParticleShape::DefaultNormal;
        for (int k = 0; k < 3; ++k) {
            s.position[k] = p[k];
            s.normal[k] = n[k];
        }
        s.color = channels.color.stride != 0 ? ReadColor(channels, vertices[lane]) : ParticleShape::White;
    }
    if (skinning == nullptr)
        return true;
    for (int lane = 0; lane < 4; ++lane)
        if (vertices[lane] >= uint32_t(std::max(skinning->vertexCount, 0)))
            return false;
    if (skinning->blendShapeCount > 0 && skinning->blendShapeData != nullptr) {
        float positions[12];
        float normals[12];
        for (int lane = 0; lane < 4; ++lane)
            for (int k = 0; k < 3; ++k) {
                positions[4 * k + lane] = out[lane].position[k];
                normals[4 * k + lane] = out[lane].normal[k];
            }
        ApplyBlendShapesAt4(*skinning, vertices, positions, normals);
        for (int lane = 0; lane < 4; ++lane)
            for (int k = 0; k < 3; ++k) {
                out[lane].position[k] = positions[4 * k + lane];
                out[lane].normal[k] = normals[4 * k + lane];
            }
    }
    if (skinning->boneCount <= 0 || skinning->bonesPerVertex == 0)
        return true;
    for (int lane = 0; lane < 4; ++lane) {
        Matrix4x4f m;
        if (!skinning->VertexSkinMatrix(vertices[lane], m))
            return false;
        VertexSample& s = out[lane];
        const float p[3] = {s.position[0], s.position[1], s.position[2]};
        const float n[3] = {s.normal[0], s.normal[1], s.normal[2]};
        for (int row = 0; row < 3; ++row) {
            s.position[row] = m.Get(row, 0) * p[0] + m.Get(row, 1) * p[1] + m.Get(row, 2) * p[2] + m.Get(row, 3);
            s.normal[row] = m.Get(row, 0) * n[0] + m.Get(row, 1) * n[1] + m.Get(row, 2) * n[2];
        }
    }
    return true;
}

}  // namespace

uint32_t ParticleShape::BlendCornerColors(const uint32_t (&colors)[3], const float (&weights)[3])
{
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t weight = uint32_t(std::clamp(weights[k], 0.0f, 1.0f) * 255.0f);
            sum += MultiplyColorByte((colors[k] >> shift) & 0xFFu, weight);
        }
        result |= std::min(sum, 255u) << shift;
    }
    return result;
}

void ParticleShape::PickByArea(const float (&draws)[4], uint32_t (&out)[4]) const
{
    // The first triangle whose running sum reaches the lane's target: the sums grow, so a
    // binary search finds what a scan from the front finds.
    const float* sums = areaSums.begin();
    const uint32_t count = areaSums.Size();
    for (int lane = 0; lane < 4; ++lane) {
        const float target = (1.0f - draws[lane]) * totalArea;
        const uint32_t found = uint32_t(std::lower_bound(sums, sums + count, target) - sums);
        out[lane] = std::min(found, count - 1);
    }
}

void ParticleShape::SampleMesh(ParticleData& data, const ShapeEmitterFrame& frame, uint32_t first, uint32_t end,
                               bool writeAxes)
{
    const VertexData& vertexData = sharedData->vertexData;
    // The block held may be newer than the cache: its indices must still name its vertices.
    if (vertexData.vertexCount < cachedVertexCount || areaSums.Size() != triangles.Size())
        return;
    if (meshMode < 0 || meshMode > LastMeshMode)
        return;  // a mode a script stored unchecked places nothing
    // A skinned shape without its snapshot (the renderer refused one whose bone indices pass
    // its bones) places nothing rather than the mesh out of its pose.
    if (type == int32_t(ParticleShapeType::SkinnedMeshSurface) && skinning == nullptr)
        return;
    MeshChannels channels;
    channels.position = GetChannelView(vertexData, VertexChannel::Position, VertexChannelFormat::Float32, 3);
    if (channels.position.data == nullptr)
        return;
    channels.normal = GetChannelView(vertexData, VertexChannel::Normal, VertexChannelFormat::Float32, 3);
    if (channels.normal.data == nullptr)
        channels.normal = StridedView{};
    if (useMeshColors != 0) {
        channels.color = GetChannelView(vertexData, VertexChannel::Color, VertexChannelFormat::UNorm8, 4);
        if (channels.color.data == nullptr) {
            channels.color = GetChannelView(vertexData, VertexChannel::Color, VertexChannelFormat::Float32, 4);
            channels.floatColors = channels.color.data != nullptr;
        }
        if (channels.color.data == nullptr)
            channels.color = StridedView{};
    }
    channels.swapRedBlue = swapRedBlue != 0;
    const MeshEmissionMode mode = MeshEmissionMode(meshMode);
    const uint32_t triangleCount = triangles.Size();
    const int32_t zeros[4] = {0, 0, 0, 0};
    const int32_t triangleEnd[4] = {int32_t(triangleCount), int32_t(triangleCount), int32_t(triangleCount),
                                    int32_t(triangleCount)};
    const int32_t cornerEnd[4] = {3, 3, 3, 3};

    for (uint32_t at = first; at < end; at += 4) {
        uint32_t picked[4];
        float weights[3][4] = {};
        int corners = 3;
        uint32_t vertices[3][4];
        if (mode == MeshEmissionMode::Vertex) {
            int32_t triangle[4];
            int32_t corner[4];
            RandomIntRange4(random, zeros, triangleEnd, triangle);
            RandomIntRange4(random, zeros, cornerEnd, corner);
            for (int lane = 0; lane < 4; ++lane) {
                picked[lane] = uint32_t(triangle[lane]);
                const EmissionTriangle& t = triangles[picked[lane]];
                const uint16_t index[3] = {t.index0, t.index1, t.index2};
                vertices[0][lane] = index[corner[lane]];
                weights[0][lane] = 1.0f;
            }
            corners = 1;
        } else {
            alignas(16) float draws[4];
            random.NextFloat(draws);
            PickByArea(draws, picked);
            for (int lane = 0; lane < 4; ++lane) {
                const EmissionTriangle& t = triangles[picked[lane]];
                vertices[0][lane] = t.index0;
                vertices[1][lane] = t.index1;
                vertices[2][lane] = t.index2;
            }
            if (mode == MeshEmissionMode::Edge)
                RandomPerimeterWeights4(random, weights);
            else
                RandomBarycentric4(random, weights);
        }
        VertexSample samples[3][4];
        bool fetched = true;
        for (int corner = 0; corner < corners && fetched; ++corner)
            fetched = FetchVertexGroup(channels, skinning, vertices[corner], samples[corner]);
        if (!fetched)
            continue;
        float offsets[3][4];
        float directions[3][4];
        uint32_t colors[4];
        for (int lane = 0; lane < 4; ++lane) {
            for (int k = 0; k < 3; ++k) {
                float p = 0.0f;
                float n = 0.0f;
                for (int corner = 0; corner < corners; ++corner) {
                    p += weights[corner][lane] * samples[corner][lane].position[k];
                    n += weights[corner][lane] * samples[corner][lane].normal[k];
                }
                offsets[k][lane] = p * meshScale + n * normalOffset;
                directions[k][lane] = n;
            }
            if (channels.color.stride == 0) {
                const int32_t ordinal = triangles[picked[lane]].submeshOrdinal;
                colors[lane] = ordinal >= 0 && uint32_t(ordinal) < submeshColors.Size() ? submeshColors[ordinal] : White;
            } else if (corners == 1) {
                colors[lane] = samples[0][lane].color;
            } else {
                const uint32_t corner[3] = {samples[0][lane].color, samples[1][lane].color, samples[2][lane].color};
                const float w[3] = {weights[0][lane], weights[1][lane], weights[2][lane]};
                colors[lane] = BlendCornerColors(corner, w);
            }
        }
        PlaceGroupWithColor(frame, data, at, offsets, directions, colors, randomizeDirection, writeAxes);
    }
}
