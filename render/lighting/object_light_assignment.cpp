/*
 * Builds one light record per object by walking the importance-sorted lights and sorting them into
 * the main, pixel and vertex places or the spherical harmonics. AssignObjectLights filters the
 * list, appends a record with room for the longest possible pointer list, fills it, lets
 * FadeLastLights adjust its end and truncates what was not used. It may hold the record by address
 * only because nothing else is appended to the buffer before it returns. The limits and the fades
 * both go by sorted position, so the input order matters.
 */
#include "render/lighting/object_light_assignment.h"

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

#include "render/lighting/light.h"

namespace {

constexpr int32_t InlineKeptLights = 32;

float Importance(const SortedLight* sorted, int32_t k) { return sorted[k].importance; }

// The fades of the last pixel light (at sorted position lastPixel, -1 for none) and of the
// last vertex light; the last pixel light may continue as the first vertex light.
void FadeLastLights(int32_t lastPixel, ObjectLightBuffer& buffer, const SortedLight* sorted,
                    const ActiveLightList& activeLights, int32_t count, bool lightmapped, uint32_t recordOffset,
                    const AABB& bounds)
{
    ObjectLightData& record = buffer.RecordAt(recordOffset);
    record.pixelFade = 1.0f;
    int32_t last = record.pixelLightCount + record.vertexLightCount - 1;
    const int32_t p = lastPixel;
    // The fade needs a sorted neighbour on both sides, so the first and last positions, and -1,
    // keep a fade of 1. With importances 1.0, 0.5 and 0.4, and a FadeGap above 0.6, it is about
    // 0.1 / 0.6 = 0.17. It reaches 0 when the next light draws level, the point where the two can
    // change places.
    if (p > 0 && p < count - 1 && Importance(sorted, p - 1) - Importance(sorted, p + 1) < LightConstants::FadeGap) {
        const float f = std::clamp((Importance(sorted, p) - Importance(sorted, p + 1)) /
                                       (Importance(sorted, p - 1) - Importance(sorted, p + 1) + LightConstants::FadeEpsilon),
                                   0.0f, 1.0f);
        record.pixelFade = f;
        // The share the pixel fade takes away goes to the harmonics for a directional light and to
        // a vertex place for others. A lightmapped object has neither share, so there only the
        // fade applies.
        if (!lightmapped) {
            const ActiveLight& light = activeLights[static_cast<uint32_t>(sorted[p].index)];
            if (light.type == static_cast<int32_t>(LightType::Directional)) {
                AddLightToSH(bounds, *light.sharedData, record.objectSH, 1.0f - f);
            } else {
                const ActiveLight** lights = record.Lights();
                const int32_t pixels = record.pixelLightCount;
                // The ranges overlap, hence memmove. The shift uses the one spare pointer that
                // AssignObjectLights reserved beyond the light count.
                std::memmove(static_cast<void*>(lights + pixels + 1), lights + pixels,
                             size_t(record.vertexLightCount) * sizeof(const ActiveLight*));
                lights[pixels] = lights[pixels - 1];
                ++record.vertexLightCount;
                // The repeated pointer adds no new light, so last normally stays. With 2 pixel and
                // 4 vertex lights last is 5; the repeat then pushes the final vertex light out,
                // and last becomes 4.
                if (record.vertexLightCount > LightConstants::MaximumVertexLights) {
                    record.vertexLightCount = LightConstants::MaximumVertexLights;
                    --last;
                }
            }
        }
    }
    if (record.vertexLightCount == 0)
        return;
    record.vertexFade = 1.0f;
    const int32_t b = last;
    if (b > 0 && b < count - 1 && Importance(sorted, b - 1) - Importance(sorted, b + 1) < LightConstants::FadeGap) {
        const float f = (Importance(sorted, b) - Importance(sorted, b + 1)) /
                        (Importance(sorted, b - 1) - Importance(sorted, b + 1) + LightConstants::FadeEpsilon);
        record.vertexFade = f < 0.0f ? 0.0f : std::min(f, 1.0f);
    }
}

// 1 / sqrt(x): the processor's estimate (12 bits), refined by one Newton step to nearly full
// float precision, without the latency of a square root and a division.
float ReciprocalSqrt(float x)
{
    // Zero must not come in: its estimate is infinite and the refinement would give NaN. For x = 4
    // an estimate of 0.49 is refined to about 0.4997.
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return estimate * (1.5f - 0.5f * x * estimate * estimate);
}

}  // namespace

uint8_t* ObjectLightBuffer::Append(uint32_t bytes)
{
    // The size is kept a multiple of 8, so each append starts on a word boundary: 20 bytes at size
    // 16 need 5 words, return offset 16 and leave size 40. On failure the size is unchanged.
    const uint32_t wordsNeeded = (size + bytes + 7u) / 8u;
    if (wordsNeeded > words.Size()) {
        if (wordsNeeded > words.Capacity()) {
            const uint32_t doubled = words.Capacity() * 2;
            if (!words.Reserve(std::max(doubled, wordsNeeded)))
                return nullptr;
        }
        // The word array only grows here; Clear and Truncate lower size alone, so later records
        // reuse the storage.
        words.Resize(wordsNeeded);
    }
    uint8_t* at = At(size);
    size = wordsNeeded * 8u;
    return at;
}

int32_t KeepOnScreenLights(const SortedLight* source, SortedLight* destination, int32_t count,
                           const ActiveLightList& activeLights)
{
    // The destination needs room for count pairs. It may be the source itself, since kept never
    // passes i.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (activeLights[static_cast<uint32_t>(source[i].index)].offScreen == 0)
            destination[kept++] = source[i];
    return kept;
}

Vector3f LightColorAtBounds(const LightSharedData& data, const AABB& bounds)
{
    const Vector3f color(data.finalColor.r, data.finalColor.g, data.finalColor.b);
    if (data.Is(LightType::Directional))
        return color;
    const float d2 = SqrMagnitude(bounds.center - data.GetPosition());
    const float e2 = SqrMagnitude(bounds.extents);
    const float range = data.GetEffectiveRange();
    const float r2 = range * range;
    // The squared distance is floored at the squared extents, so a light near or inside large
    // bounds does not count at full strength for the whole object.
    float attenuation = 1.0f / (std::max(d2, e2) * LightConstants::AttenuationK / r2 + 1.0f);
    // A light smaller than the object is weakened further: a squared range of 1 against squared
    // extents of 4 leaves a quarter.
    if (r2 < e2)
        attenuation *= r2 / e2;
    return color * attenuation;
}

void AddLightToSH(const AABB& bounds, const LightSharedData& data, SphericalHarmonicsL2& sh, float weight)
{
    Vector3f direction;
    if (data.Is(LightType::Directional)) {
        direction = -data.GetForward();
    } else {
        const Vector3f offset = data.GetPosition() - bounds.center;
        const float d2 = SqrMagnitude(offset);
        // The direction runs from the object to the light. A light almost at the centre has no
        // usable direction and passes a zero vector, which also keeps zero out of ReciprocalSqrt.
        direction = d2 > LightConstants::DirectionEpsilon ? offset * ReciprocalSqrt(d2) : Vector3f();
    }
    sh.AddDirectionalLight(direction, LightColorAtBounds(data, bounds) * weight);
}

int64_t AssignObjectLights(ObjectLightBuffer& buffer, const SortedLight* sortedLights, int32_t count,
                           const ActiveLightList& activeLights, const ObjectLightTarget& target, bool dropOuterLights,
                           const ObjectLightSettings& settings)
{
    const uint32_t flags = settings.flags;
    const uint32_t layerBit = 1u << (static_cast<uint32_t>(target.layer) & 31u);
    const bool vertexLitList = (flags & ObjectLightFlags::VertexLitList) != 0;
    const bool lightmapped = (flags & ObjectLightFlags::Lightmapped) != 0;

    // The on-screen pairs of an object's usual few lights are kept on the stack, so that an
    // object costs no allocation; only a longer list takes a temporary array.
    SortedLight keptInline[InlineKeptLights];
    // Declared outside the block below because sorted may point into it until the end of the
    // function.
    DynamicArray<SortedLight> kept(LabelTempThread);
    const SortedLight* sorted = sortedLights;
    if (!vertexLitList && dropOuterLights && count > 0) {
        SortedLight* into = keptInline;
        if (count > InlineKeptLights) {
            if (!kept.Resize(static_cast<uint32_t>(count)))
                return -1;
            into = kept.Data();
        }
        count = KeepOnScreenLights(sortedLights, into, count, activeLights);
        sorted = into;
    }

    // Room for every light and the one the pixel fade may repeat; trimmed at the end.
    const uint32_t offset = buffer.Size();
    const uint32_t maxPointers = static_cast<uint32_t>(std::max(count, 0)) + 1u;
    if (buffer.Append(static_cast<uint32_t>(ObjectLightData::LightsOffset) + maxPointers * sizeof(void*)) == nullptr)
        return -1;
    // Taken after the append, which may have moved the storage.
    ObjectLightData* record = &buffer.RecordAt(offset);
    record->mainLight = nullptr;
    record->pixelLightCount = 0;
    record->vertexLightCount = 0;
    record->pixelFade = 1.0f;
    record->vertexFade = 1.0f;
    record->mainLightScale = 1.0f;

    if (vertexLitList) {
        const int32_t n = std::min(count, LightConstants::MaximumVertexLitLights);
        record->objectSH.Clear();
        for (int32_t i = 0; i < n; ++i)
            record->Lights()[i] = &activeLights[static_cast<uint32_t>(sorted[i].index)];
        record->vertexLightCount = n;
        buffer.Truncate(offset + static_cast<uint32_t>(ObjectLightData::LightsOffset + size_t(n) * sizeof(void*)));
        kept.ClearAndFree();
        return offset;
    }

    // The list's first record can be the main light only if it reaches the object's layer and has
    // no cookie; otherwise the loop below may choose another.
    const ActiveLight* first = activeLights.Size() != 0 ? &activeLights[0] : nullptr;
    if (activeLights.hasMainLight != 0 && first != nullptr && (first->cullingMask & layerBit) != 0 && first->hasCookie == 0)
        record->mainLight = first;
    // With probes the harmonics start from zero and the probe lighting is added after the lights;
    // without them the ambient term is the base.
    if ((flags & ObjectLightFlags::UseProbes) != 0)
        record->objectSH.Clear();
    else
        record->objectSH = settings.ambientSH;

    // Collected apart because the pixel pointers are still growing in the record, and the vertex
    // pointers must follow the last of them.
    const ActiveLight* vertexLights[LightConstants::MaximumVertexLights];
    int32_t vertexCount = 0;
    int32_t lastPixel = -1;
    if ((flags & ObjectLightFlags::AmbientOnly) == 0) {
        const bool noPixelLights = (flags & ObjectLightFlags::NoPixelLights) != 0;
        for (int32_t j = 0; j < count; ++j) {
            const ActiveLight& light = activeLights[static_cast<uint32_t>(sorted[j].index)];
            const int32_t mode = light.renderMode;
            // Such a light is not left to the main light's place: it goes on to the pixel test
            // even when it is already mainLight.
            const bool realtimeLightmapped = lightmapped && light.lightmapState == 0;
            if (record->mainLight != nullptr && &light == first && !realtimeLightmapped)
                continue;
            if (record->mainLight == nullptr && light.type == static_cast<int32_t>(LightType::Directional) &&
                mode != static_cast<int32_t>(LightRenderMode::NeverPixel) && light.hasCookie == 0 && !realtimeLightmapped) {
                record->mainLight = &light;
                continue;
            }
            const bool alwaysPixel = mode == static_cast<int32_t>(LightRenderMode::AlwaysPixel);
            const bool automatic = mode == static_cast<int32_t>(LightRenderMode::Automatic);
            // AlwaysPixel lights ignore the limit but use it up. With a limit of 2 and the order
            // AlwaysPixel, Automatic, Automatic, the first two become pixel lights, lastPixel is 1
            // and the third moves on. NoPixelLights turns even AlwaysPixel lights away.
            if ((alwaysPixel || (automatic && record->pixelLightCount < settings.maxPixelLights)) && !noPixelLights) {
                record->Lights()[record->pixelLightCount++] = &light;
                if (record->pixelLightCount == settings.maxPixelLights && !alwaysPixel)
                    lastPixel = j;
                continue;
            }
            if (lightmapped)
                continue;
            // Directional lights never take a vertex place, and lights beyond the vertex limit
            // join them in the harmonics.
            if (light.type == static_cast<int32_t>(LightType::Directional) ||
                vertexCount == LightConstants::MaximumVertexLights)
                AddLightToSH(target.bounds, *light.sharedData, record->objectSH, 1.0f);
            else
                vertexLights[vertexCount++] = &light;
        }
        std::memcpy(static_cast<void*>(record->Lights() + record->pixelLightCount), vertexLights,
                    size_t(vertexCount) * sizeof(const ActiveLight*));
        record->vertexLightCount = vertexCount;
        FadeLastLights(lastPixel, buffer, sorted, activeLights, count, lightmapped, offset, target.bounds);
    }

    if ((flags & ObjectLightFlags::UseProbes) != 0 && target.blendsProbes && settings.probes != nullptr) {
        settings.probes->AddProbeLighting(target.bounds, record->objectSH);
        if (record->mainLight != nullptr)
            record->mainLightScale =
                settings.probes->MainLightOcclusion(target.bounds, record->mainLight->sharedData->bakeResultIndex);
    }
    // Counted only now because the fade may have added a vertex pointer. The next record starts
    // right after the last pointer kept.
    const uint32_t used = static_cast<uint32_t>(record->pixelLightCount + record->vertexLightCount);
    buffer.Truncate(offset + static_cast<uint32_t>(ObjectLightData::LightsOffset + size_t(used) * sizeof(void*)));
    kept.ClearAndFree();
    return offset;
}
