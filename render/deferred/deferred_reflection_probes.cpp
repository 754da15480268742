/*
 * Answers the questions the reflections drawing asks about formats and probes, without drawing
 * anything. The draw order and the box both use extents grown by the blend distance, so a probe is
 * sorted by the size it is drawn at.
 */
#include "render/deferred/deferred_reflection_probes.h"

#include <cmath>

#include "graphics/graphics_caps.h"
#include "graphics/texture/render_texture_format.h"
#include "render/probes/reflection_probe.h"

namespace {

bool Supports(RenderTextureFormat format)
{
    const int32_t code = int32_t(format);
    return GetGraphicsCaps().renderTextures.supportsFormat[code] != 0;
}

// The draw order needs only the extents, not the world position.
Vector3f GrownExtentsOf(const ReflectionProbe& probe)
{
    const float grow = probe.blendDistance;
    return probe.GetExtents() + Vector3f{grow, grow, grow};
}

}  // namespace

int32_t DeferredReflectionsBufferFormat(bool hdrCamera)
{
    if (hdrCamera && Supports(RenderTextureFormat::ARGBHalf))
        return int32_t(RenderTextureFormat::ARGBHalf);
    if (Supports(RenderTextureFormat::ARGB2101010))
        return int32_t(RenderTextureFormat::ARGB2101010);
    if (Supports(RenderTextureFormat::ARGB32))
        return int32_t(RenderTextureFormat::ARGB32);
    return -1;
}

DeferredProbeBox DeferredProbeBoxOf(const ReflectionProbe& probe)
{
    const AABB bounds = probe.GetWorldBounds();
    return DeferredProbeBox{bounds.center, GrownExtentsOf(probe)};
}

bool ProbeDrawLess(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int16_t importanceA = a != nullptr ? a->GetImportance() : DeferredReflections::MissingProbeImportance;
    const int16_t importanceB = b != nullptr ? b->GetImportance() : DeferredReflections::MissingProbeImportance;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    if (a == nullptr || b == nullptr)
        return false;
    // The comparison is reversed to put larger boxes first; squared lengths order the same way as
    // lengths.
    return SqrMagnitude(GrownExtentsOf(*a)) > SqrMagnitude(GrownExtentsOf(*b));
}

// The sphere encloses the box, so a box that reaches a plane is always reported, while one that
// only comes close may be reported too. This relies on viewAxis having unit length.
ProbeBoxPlacement PlaceProbeBox(const DeferredProbeBox& box, const Vector3f& cameraPosition, const Vector3f& viewAxis,
                                float nearPlane, float farPlane)
{
    const float radius = std::sqrt(Dot(box.halfExtents, box.halfExtents));
    const Vector3f offset = box.centre - cameraPosition;
    const float depth = Dot(viewAxis, offset);
    const bool crossesNear = nearPlane >= depth - radius;
    // Half extents (1, 2, 2) give radius 3. At depth 10 the sphere spans 7 to 13, so planes at 0.3
    // and 12 give CrossesFar.
    const bool crossesFar = depth + radius >= farPlane;
    if (crossesNear && crossesFar)
        return ProbeBoxPlacement::FullScreen;
    if (crossesNear)
        return ProbeBoxPlacement::CrossesNear;
    if (crossesFar)
        return ProbeBoxPlacement::CrossesFar;
    return ProbeBoxPlacement::BetweenPlanes;
}
