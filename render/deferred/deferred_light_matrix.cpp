/*
 * Builds a light's world-to-cookie matrix by type; spot and directional lights share one helper
 * for scale and offset.
 */
#include "render/deferred/deferred_light_matrix.h"

#include "render/lighting/light_shared_data.h"

namespace {

// translate (offset, offset, 0) x scale (s, s, zScale) x inner x worldToLight.
void MapIntoCookie(float s, float zScale, const Matrix4x4f& inner, const Matrix4x4f& worldToLight, Matrix4x4f& out)
{
    Matrix4x4f offset;
    offset.SetTranslate(Vector3f(DeferredCookieOffset, DeferredCookieOffset, 0.0f));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(s, s, zScale));
    Matrix4x4f offsetScale;
    Matrix4x4f::Multiply(offset, scale, offsetScale);
    Matrix4x4f lightSpace;
    Matrix4x4f::Multiply(inner, worldToLight, lightSpace);
    // A point passes through worldToLight first, then inner, the scale and last the offset.
    Matrix4x4f::Multiply(offsetScale, lightSpace, out);
}

}  // namespace

bool BuildDeferredLightMatrix(const LightSharedData& data, Matrix4x4f& out)
{
    switch (data.GetType()) {
    case LightType::Point:
        out = data.worldToLight;
        return true;
    case LightType::Spot: {
        Matrix4x4f perspective;
        perspective.SetPerspectiveCotangent(data.spotCotangent, 0.0f, data.GetEffectiveRange());
        // At the cone's edge x times the cotangent equals z: scaled to -0.5z, plus 0.5 times w =
        // -z, it is -z, and the divide gives 1. The opposite edge gives 0.
        MapIntoCookie(DeferredSpotCookieScale, 1.0f, perspective, data.worldToLight, out);
        return true;
    }
    case LightType::Directional:
        if (!(data.cookieSize > 0.0f))
            return false;
        // With a cookie size of 10, light-space x from -5 to 5 maps to 0 to 1.
        MapIntoCookie(1.0f / data.cookieSize, 0.0f, Matrix4x4f(), data.worldToLight, out);
        return true;
    default:
        return false;
    }
}
