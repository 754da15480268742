#include "modules/particles/render/particle_trail.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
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
constexpr uint32_t StackPoints = uint32_t(StackPointBytes / sizeof(Vector4f));

uint8_t Tint(uint8_t tint, uint8_t channel) { return uint8_t(((uint32_t(tint) + 1u) * uint32_t(channel)) >> 8); }

// Per channel ((tint + 1) x colour) >> 8.
ColorRGBA32 TintColor(ColorRGBA32 tint, ColorRGBA32 color)
{
    return ColorRGBA32(Tint(tint.r, color.r), Tint(tint.g, color.g), Tint(tint.b, color.b), Tint(tint.a, color.a));
}

// The tint's channels plus one as 16-bit lanes, for two colours at once.
__m128i TintFactors(ColorRGBA32 tint)
{
    const __m128i channels = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(tint.Word())), _mm_setzero_si128());
    return _mm_add_epi16(channels, _mm_set1_epi16(1));
}

// TintColor of four packed colours, each channel's product exact in 16 bits.
__m128i TintColors(__m128i factors, __m128i colors)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(colors, zero), factors), 8);
    const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(colors, zero), factors), 8);
    return _mm_packus_epi16(low, high);
}

// Red and blue exchanged in four packed colours.
__m128i SwapRedBlue(__m128i colors)
{
    const __m128i greenAlpha = _mm_and_si128(colors, _mm_set1_epi32(int32_t(0xFF00FF00u)));
    const __m128i red = _mm_and_si128(colors, _mm_set1_epi32(0xFF));
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(colors, 16), _mm_set1_epi32(0xFF));
    return _mm_or_si128(greenAlpha, _mm_or_si128(_mm_slli_epi32(red, 16), blue));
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
    Vector4f stackPoints[StackPoints];
    Vector4f* points = stackPoints;
    if (capacity > StackPoints) {
        points = static_cast<Vector4f*>(
            MemAlloc(sizeof(Vector4f) * capacity, alignof(Vector4f), LabelTempThread, AllocOptionAllowFailure));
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
            const Vector4f* trail = &history.points[i * ring];
            uint32_t at = uint32_t(history.start[i]) % ring;
            for (uint32_t j = 0; j < c; ++j) {
                points[c - j] = trail[at];
                at = at + 1 == ring ? 0 : at + 1;
            }
            if (draw.worldSpaceTrails && ages[i] > ParticleTrail::LifetimeLimit) {
                points[0] = points[1];
            } else {
                const Vector3f position(data.position[0].Floats()[i], data.position[1].Floats()[i],
                                        data.position[2].Floats()[i]);
                const Vector3f head = draw.worldSpaceTrails ? Transform(draw.simulationToWorld, position) : position;
                points[0] = Vector4f(head.x, head.y, head.z, 0.0f);
            }
            // Every word is written by the read below.
            ParticleRecord record;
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
                               const Matrix4x4f& viewToWorld, const Vector4f* points, uint32_t n,
                               const StripParameters& params, bool swapColors)
{
    float totalLength = 0.0f;
    LineBuilder::PreparePoints(line, totalLength, pointsToView, points, n);
    if (n == 0)
        return;
    // A trail of no length has no parameter along it: every point sits at its start.
    const float inverseLength = totalLength > 0.0f ? 1.0f / totalLength : 0.0f;
    const bool byIndex = params.textureMode == ParticleTrails::DistributePerSegment ||
                         params.textureMode == ParticleTrails::RepeatPerSegment;
    const float uScale = params.textureMode == ParticleTrails::Tile               ? totalLength
                         : params.textureMode == ParticleTrails::RepeatPerSegment ? float(n - 1)
                                                                                  : UnitValue;
    const float perIndex = n > 1 ? 1.0f / float(n - 1) : 0.0f;
    const LineBuilder::MatrixLanes toWorld(viewToWorld);
    const __m128 random1 = _mm_set1_ps(params.random1);
    const __m128 random3 = _mm_set1_ps(params.random3);
    const __m128 halfWidth = _mm_set1_ps(HalfWidth);
    const __m128 width = _mm_set1_ps(params.width);
    const __m128i tint = TintFactors(params.color);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(UnitValue);
    const __m128i laneIndex = _mm_setr_epi32(0, 1, 2, 3);
    const Vector2f& lastSide = line.pointOffsets[n - 1];
    MinMaxCurveCaches caches;
    // Four points at a time; lanes past the last point are evaluated at s = 0 and not written.
    for (uint32_t first = 0; first < n; first += 4) {
        const uint32_t lanes = n - first < 4 ? n - first : 4;
        const __m128i indices = _mm_add_epi32(laneIndex, _mm_set1_epi32(int32_t(first)));
        const __m128 present = _mm_castsi128_ps(_mm_cmplt_epi32(laneIndex, _mm_set1_epi32(int32_t(lanes))));
        const __m128 along = byIndex ? _mm_mul_ps(_mm_cvtepi32_ps(indices), _mm_set1_ps(perIndex))
                                     : _mm_mul_ps(_mm_load_ps(line.lengths + first), _mm_set1_ps(inverseLength));
        const __m128 s = _mm_and_ps(present, along);
        // std::clamp's order: below 0 gives 0, above 1 gives 1, anything else (NaN too) itself.
        const __m128 t = _mm_min_ps(one, _mm_max_ps(zero, s));
        // Interior points take their joint's side, the ends the side of their segment.
        __m128 offsetX;
        __m128 offsetY;
        if (first == 0) {
            const Vector2f& firstSide = line.pointOffsets[n > 1 ? 1 : 0];
            const Vector2f* joints = line.segmentOffsets;
            offsetX = _mm_setr_ps(firstSide.x, joints[0].x, joints[1].x, joints[2].x);
            offsetY = _mm_setr_ps(firstSide.y, joints[0].y, joints[1].y, joints[2].y);
        } else {
            LineBuilder::LoadPairs(line.segmentOffsets + (first - 1), offsetX, offsetY);
        }
        if (first + lanes == n && n > 1) {
            const __m128 last = _mm_castsi128_ps(_mm_cmpeq_epi32(laneIndex, _mm_set1_epi32(int32_t(lanes - 1))));
            offsetX = _mm_or_ps(_mm_and_ps(last, _mm_set1_ps(lastSide.x)), _mm_andnot_ps(last, offsetX));
            offsetY = _mm_or_ps(_mm_and_ps(last, _mm_set1_ps(lastSide.y)), _mm_andnot_ps(last, offsetY));
        }
        alignas(16) uint32_t trailColors[4];
        params.colorOverTrail->DispatchPacked4(trailColors, t, random3);
        __m128i colors = TintColors(tint, _mm_load_si128(reinterpret_cast<const __m128i*>(trailColors)));
        if (swapColors)
            colors = SwapRedBlue(colors);
        const __m128 widthFactor = params.widthOverTrail->Evaluate4General(t, random1, caches);
        const __m128 h = _mm_mul_ps(halfWidth, _mm_mul_ps(widthFactor, width));
        const __m128 u4 = _mm_mul_ps(s, _mm_set1_ps(uScale));

        __m128 p[4] = {_mm_load_ps(&line.points[first].x), _mm_load_ps(&line.points[first + 1].x),
                       _mm_load_ps(&line.points[first + 2].x), _mm_load_ps(&line.points[first + 3].x)};
        _MM_TRANSPOSE4_PS(p[0], p[1], p[2], p[3]);
        const __m128 sideX = _mm_mul_ps(offsetX, h);
        const __m128 sideY = _mm_mul_ps(offsetY, h);
        __m128 plus[3];
        __m128 minus[3];
        toWorld.Transform(_mm_add_ps(p[0], sideX), _mm_add_ps(p[1], sideY), p[2], plus);
        toWorld.Transform(_mm_sub_ps(p[0], sideX), _mm_sub_ps(p[1], sideY), p[2], minus);
        __m128 plusHeads[4];
        __m128 minusHeads[4];
        LineBuilder::VertexHeads(plus[0], plus[1], plus[2], colors, plusHeads);
        LineBuilder::VertexHeads(minus[0], minus[1], minus[2], colors, minusHeads);
        // Interior points write minus (v = 1) then plus (v = 0); the ends repeat a vertex to
        // join the ribbons of one strip.
        if (first > 0 && first + 4 < n) {
            const __m128 uvOne[2] = {_mm_unpacklo_ps(u4, one), _mm_unpackhi_ps(u4, one)};
            const __m128 uvZero[2] = {_mm_unpacklo_ps(u4, zero), _mm_unpackhi_ps(u4, zero)};
            for (int half = 0; half < 2; ++half) {
                LineBuilder::EmitVertexPair(cursor, minusHeads[2 * half], uvOne[half], plusHeads[2 * half],
                                            _mm_movelh_ps(uvZero[half], uvZero[half]));
                LineBuilder::EmitVertexPair(cursor, minusHeads[2 * half + 1], _mm_movehl_ps(uvOne[half], uvOne[half]),
                                            plusHeads[2 * half + 1], uvZero[half]);
            }
            continue;
        }
        alignas(16) float u[4];
        _mm_store_ps(u, u4);
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            const uint32_t i = first + lane;
            if (i != 0 && i + 1 < n) {
                LineBuilder::EmitVertex(cursor, minusHeads[lane], u[lane], 1.0f);
                LineBuilder::EmitVertex(cursor, plusHeads[lane], u[lane], 0.0f);
                continue;
            }
            LineBuilder::EmitVertex(cursor, plusHeads[lane], u[lane], 1.0f);
            if (i == 0)
                LineBuilder::EmitVertex(cursor, plusHeads[lane], u[lane], 1.0f);
            LineBuilder::EmitVertex(cursor, minusHeads[lane], u[lane], 0.0f);
            if (i + 1 >= n)
                LineBuilder::EmitVertex(cursor, minusHeads[lane], u[lane], 0.0f);
        }
    }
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
