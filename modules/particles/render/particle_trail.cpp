#include "modules/particles/render/particle_trail.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/graphics_caps.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_record.h"

namespace {

constexpr size_t RoundUp16(size_t bytes) { return (bytes + 15) & ~size_t(15); }
// Point buffers up to this size live on the stack.
constexpr size_t StackPointBytes = 2000;
constexpr uint32_t StackPoints = uint32_t(StackPointBytes / sizeof(Vector3f));

uint8_t Tint(uint8_t tint, uint8_t channel) { return uint8_t(((uint32_t(tint) + 1u) * uint32_t(channel)) >> 8); }

// Per channel ((tint + 1) x colour) >> 8.
ColorRGBA32 TintColor(ColorRGBA32 tint, ColorRGBA32 color)
{
    return ColorRGBA32(Tint(tint.r, color.r), Tint(tint.g, color.g), Tint(tint.b, color.b), Tint(tint.a, color.a));
}

ColorRGBA32 Unpack(uint32_t packed)
{
    return ColorRGBA32(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24));
}

Vector3f Transform(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

// The drawn width of one particle: its size after the size modules, taken to one length.
float ParticleWidth(const ParticleTrailDrawData& draw, const ParticleData& data, const ParticleRecord& record)
{
    if (!draw.sizeAffectsWidth)
        return ParticleTrail::UnitValue;
    float size[3] = {record.size[0], record.size[1], record.size[2]};
    const ParticleRenderShare& share = draw.share;
    if (share.sizeByAge != nullptr && share.sizeByAge->IsEnabled())
        share.sizeByAge->ScaleOne(record, data.hasSize3D, size);
    if (share.sizeBySpeed != nullptr && share.sizeBySpeed->IsEnabled())
        share.sizeBySpeed->ScaleOne(record, data.hasSize3D, size);
    if (!data.hasSize3D)
        return size[0];
    return draw.meshMode ? std::pow(size[0] * size[1] * size[2], ParticleTrail::ScaleExponent)
                         : std::sqrt(size[0] * size[1]);
}

ColorRGBA32 BaseColor(const ParticleTrailDrawData& draw, const ParticleRecord& record)
{
    if (!draw.inheritParticleColor)
        return ColorRGBA32(255, 255, 255, 255);
    ColorRGBA32 color = Unpack(record.color);
    const ParticleRenderShare& share = draw.share;
    if (share.colorOverLifetime != nullptr && share.colorOverLifetime->IsEnabled())
        share.colorOverLifetime->EvaluateForParticle(record, color);
    if (share.colorBySpeed != nullptr && share.colorBySpeed->IsEnabled())
        share.colorBySpeed->ApplyToOne(record, color);
    return color;
}

// The ribbons of one record's store, stopping before one that would pass vertexCount.
void BuildRibbons(const ParticleTrailDrawData& draw, LineVertex* vertices, uint32_t vertexCount)
{
    const ParticleData& data = *draw.share.data;
    const ParticleTrails& trails = *draw.share.trail;
    const PointHistory& history = data.pointHistory;
    const uint32_t ring = history.pointsPerParticle;
    const uint32_t count = std::min(data.ParticleCount(), history.particles);
    if (ring == 0 || count == 0)
        return;
    const uint32_t capacity = ring + 1;
    Vector3f stackPoints[StackPoints];
    Vector3f* points = stackPoints;
    if (capacity > StackPoints) {
        points = static_cast<Vector3f*>(
            MemAlloc(sizeof(Vector3f) * capacity, alignof(Vector3f), LabelTempThread, AllocOptionAllowFailure));
        if (points == nullptr)
            return;
    }
    LineBuilder::Line line;
    if (line.Reserve(capacity)) {
        const bool swap = GetGraphicsCaps().needsSwappedVertexColors != 0;
        const Vector3f& scale = draw.systemScale;
        const float scaleFactor = std::pow(std::fabs(scale.x * scale.y * scale.z), ParticleTrail::ScaleExponent);
        const float* ages = data.ageFraction.Floats();
        LineVertex* cursor = vertices;
        uint64_t written = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t c = std::min(history.used[i], ring);
            if (c == 0)
                continue;
            // The store may have changed since the count: a ribbon past the entry is not written.
            written += ParticleTrail::RibbonVertices(c);
            if (written > vertexCount)
                break;
            const uint32_t oldest = uint32_t(history.start[i]) % ring;
            for (uint32_t j = 0; j < c; ++j) {
                const Vector4f& p = history.points[i * ring + (oldest + j) % ring];
                points[c - j] = Vector3f(p.x, p.y, p.z);
            }
            if (draw.worldSpaceTrails && ages[i] > ParticleTrail::LifetimeLimit) {
                points[0] = points[1];
            } else {
                const Vector3f position(data.position[0].Floats()[i], data.position[1].Floats()[i],
                                        data.position[2].Floats()[i]);
                points[0] = draw.worldSpaceTrails ? Transform(draw.simulationToWorld, position) : position;
            }
            ParticleRecord record{};
            data.GetParticles(&record, 1, i);
            const float width = ParticleWidth(draw, data, record) * scaleFactor;
            const float random1 = ParticleRandom::ForUse(record.randomSeed, ParticleTrail::WidthSeedOffset);
            const float random2 = ParticleRandom::ForUse(record.randomSeed, ParticleTrail::LifetimeColorSeedOffset);
            const float random3 = ParticleRandom::ForUse(record.randomSeed, ParticleTrail::TrailColorSeedOffset);
            const float age = record.startLifetime == ParticleTrail::ZeroLifetime
                                  ? 0.0f
                                  : (record.startLifetime - record.remainingLifetime) / record.startLifetime;
            ColorRGBA32 tint;
            trails.colorOverLifetime.EvaluateOne(&tint, age, random2);
            const ColorRGBA32 color = TintColor(tint, BaseColor(draw, record));
            const ParticleTrail::StripParameters params{&trails.widthOverTrail, &trails.colorOverTrail, random1,
                                                        random3, width, color, trails.textureMode};
            ParticleTrail::BuildStrip(cursor, line, draw.pointsToView, draw.viewToWorld, points, c + 1, params, swap);
        }
        line.Release();
    }
    if (points != stackPoints)
        MemFree(points, LabelTempThread);
}

}  // namespace

void ParticleTrail::BuildStrip(LineVertex*& cursor, LineBuilder::Line& line, const Matrix4x4f& pointsToView,
                               const Matrix4x4f& viewToWorld, const Vector3f* points, uint32_t n,
                               const StripParameters& params, bool swapColors)
{
    float totalLength = 0.0f;
    LineBuilder::PreparePoints(line, totalLength, pointsToView, points, n);
    // A trail of no length has no parameter along it: every point sits at its start.
    const float inverseLength = totalLength > 0.0f ? 1.0f / totalLength : 0.0f;
    const bool byIndex = params.textureMode == ParticleTrails::DistributePerSegment ||
                         params.textureMode == ParticleTrails::RepeatPerSegment;
    const float uScale = params.textureMode == ParticleTrails::Tile               ? totalLength
                         : params.textureMode == ParticleTrails::RepeatPerSegment ? float(n - 1)
                                                                                  : UnitValue;
    const float perIndex = n > 1 ? 1.0f / float(n - 1) : 0.0f;
    MinMaxCurveCaches caches;
    float along = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        along += line.distances[i];
        const float s = byIndex ? float(i) * perIndex : along * inverseLength;
        const float clamped = std::clamp(s, 0.0f, UnitValue);
        ColorRGBA32 g;
        params.colorOverTrail->EvaluateOne(&g, clamped, params.random3);
        const ColorRGBA32 color = TintColor(params.color, g);
        const float widthFactor = _mm_cvtss_f32(
            params.widthOverTrail->Evaluate4General(_mm_set1_ps(clamped), _mm_set1_ps(params.random1), caches));
        EmitPointVertices(line, viewToWorld, i, n, cursor, widthFactor * params.width, s * uScale, color, swapColors);
    }
}

void ParticleTrail::EmitPointVertices(const LineBuilder::Line& line, const Matrix4x4f& viewToWorld, uint32_t i,
                                      uint32_t n, LineVertex*& cursor, float sideWidth, float u, ColorRGBA32 color,
                                      bool swapColors)
{
    if (swapColors)
        std::swap(color.r, color.b);
    const float h = HalfWidth * sideWidth;
    const Vector4f& p = line.points[i];
    const bool end = i == 0 || i + 1 >= n;
    const Vector2f& offset = end ? line.pointOffsets[std::min(i + 1, n - 1)] : line.segmentOffsets[i - 1];
    const Vector2f side(offset.x * h, offset.y * h);
    const Vector3f plus(p.x + side.x, p.y + side.y, p.z);
    const Vector3f minus(p.x - side.x, p.y - side.y, p.z);
    if (!end) {
        LineBuilder::EmitVertex(cursor, viewToWorld, minus, color, u, 1.0f);
        LineBuilder::EmitVertex(cursor, viewToWorld, plus, color, u, 0.0f);
        return;
    }
    LineBuilder::EmitVertex(cursor, viewToWorld, plus, color, u, 1.0f);
    if (i == 0)
        LineBuilder::EmitVertex(cursor, viewToWorld, plus, color, u, 1.0f);
    LineBuilder::EmitVertex(cursor, viewToWorld, minus, color, u, 0.0f);
    if (i + 1 >= n)
        LineBuilder::EmitVertex(cursor, viewToWorld, minus, color, u, 0.0f);
}

void ParticleTrailGeometryJob::Run(void* jobData, uint32_t index)
{
    auto* block = static_cast<ParticleTrailJobData*>(jobData);
    if (block == nullptr || index >= block->count)
        return;
    const DynamicGeometryRequest& output = block->header.requests[index];
    ParticleTrailDrawData& draw = block->draws[index];
    if (output.vertices != nullptr && draw.share.data != nullptr && draw.share.trail != nullptr)
        BuildRibbons(draw, static_cast<LineVertex*>(output.vertices), output.vertexCount);
    ReleaseParticleRenderShare(draw.share);
}

void ParticleTrailGeometryJob::Free(void* jobData) { MemFree(jobData, LabelTempShared); }

ParticleTrailJobData* ParticleTrailGeometryJob::AllocateJobData(uint32_t count)
{
    const size_t headerBytes = RoundUp16(sizeof(ParticleTrailJobData));
    const size_t requestBytes = RoundUp16(sizeof(DynamicGeometryRequest) * size_t(count));
    auto* memory = static_cast<unsigned char*>(MemAlloc(headerBytes + requestBytes +
                                                            sizeof(ParticleTrailDrawData) * size_t(count),
                                                        16, LabelTempShared, AllocOptionAllowFailure));
    if (memory == nullptr)
        return nullptr;
    auto* block = new (memory) ParticleTrailJobData{};
    block->header.requests = reinterpret_cast<DynamicGeometryRequest*>(memory + headerBytes);
    block->draws = reinterpret_cast<ParticleTrailDrawData*>(memory + headerBytes + requestBytes);
    block->header.callerData = block->draws;
    block->count = count;
    for (uint32_t index = 0; index < count; ++index) {
        new (&block->header.requests[index]) DynamicGeometryRequest{};
        new (&block->draws[index]) ParticleTrailDrawData{};
    }
    return block;
}
