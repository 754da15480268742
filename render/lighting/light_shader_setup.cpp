/*
 * Turns light data into shader inputs by writing vectors and a texture slot into the device's
 * built-in values and setting bits in the caller's keyword word. The base pass writes the vertex
 * lights and then the main light; an additional light reuses the same LightPosition, LightColor
 * and texture entries, so each setup has to be drawn before the next one replaces it. The
 * vertex-lit entry points share one routine that works in view space, whereas the forward passes
 * write positions as the light data gives them. The light matrix and the vertex-lit count go to a
 * per-thread block instead of the device.
 */
#include "render/lighting/light_shader_setup.h"

#include <algorithm>
#include <cmath>

#include "graphics/graphics_device.h"
#include "math/scalar_helpers.h"
#include "render/effects/viewport_operations.h"
#include "render/lighting/light.h"
#include "render/lighting/object_light_assignment.h"
#include "render/render_settings.h"

namespace {

void SetVector(GraphicsDevice& device, int32_t index, float x, float y, float z, float w)
{
    float* v = device.GetBuiltinValues().vectors[index];
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void SetVector(GraphicsDevice& device, int32_t index, const Vector4f& value)
{
    SetVector(device, index, value.x, value.y, value.z, value.w);
}

Vector4f Scaled(const Vector4f& v, float s) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }

void BindTexture(GraphicsDevice& device, const TextureBindInfo& info)
{
    // The slot as the value lookups read it: id, dimension, and the sampler word third.
    BuiltinTextureSlot& slot = device.GetBuiltinValues().textures[LightBuiltins::LightTexture];
    slot.words[0] = static_cast<int32_t>(info.textureId);
    slot.words[1] = info.dimension;
    slot.words[3] = info.samplerHint;
}

// The texture of BindLightTexture, without the colour.
void BindTextureOnly(const LightSharedData& data, const TextureBindInfo& cookieInfo, const TextureBindInfo& spotTexture,
                     const TextureBindInfo& attenuationTexture, GraphicsDevice& device)
{
    const bool cookie = data.hasCookie != 0;
    switch (data.GetType()) {
    case LightType::Spot:
        BindTexture(device, cookie ? cookieInfo : spotTexture);
        break;
    case LightType::Directional:
        // Without a cookie the slot keeps whatever was bound before. SetLightTypeKeywords tells
        // the two cases apart with separate bits, Directional and DirectionalCookie.
        if (cookie)
            BindTexture(device, cookieInfo);
        break;
    case LightType::Point:
        BindTexture(device, cookie ? cookieInfo : attenuationTexture);
        break;
    default:
        break;
    }
}

void SetLightMatrix(const LightSharedData& data, GraphicsDevice& device)
{
    (void)device;
    Matrix4x4f matrix;
    // When no matrix applies, as for a directional light without a cookie, the block keeps the
    // matrix written before.
    if (BuildLightMatrix(data, matrix))
        GetLightPassValues().lightMatrix = matrix;
}

// Applies the upper 3x3 of a column-major matrix and leaves out the translation in elements 12 to
// 14; a caller that transforms a point adds it.
Vector3f TransformDirection(const Matrix4x4f& m, const Vector3f& d)
{
    return Vector3f(m.data[0] * d.x + m.data[4] * d.y + m.data[8] * d.z,
                    m.data[1] * d.x + m.data[5] * d.y + m.data[9] * d.z,
                    m.data[2] * d.x + m.data[6] * d.y + m.data[10] * d.z);
}

}  // namespace

// ======== Matrix, keywords, texture ========

LightPassValues& GetLightPassValues()
{
    // Each thread has its own block, so values must be read on the thread that ran the setup.
    thread_local LightPassValues values;
    return values;
}

bool BuildLightMatrix(const LightSharedData& data, Matrix4x4f& out)
{
    Matrix4x4f light;
    switch (data.GetType()) {
    case LightType::Point: {
        // Brings the range to length 1: with range 10, the light-space point (0, 5, 0) becomes (0,
        // 0.5, 0).
        const float s = 1.0f / data.range;
        light.SetScale(Vector3f(s, s, s));
        break;
    }
    case LightType::Directional: {
        if (data.hasCookie == 0)
            return false;
        const float h = LightConstants::DirectionalCookieOffset;
        const float s = 1.0f / data.cookieSize;
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(h, h, 0.0f));
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, 0.0f));
        // The scale acts first and the offset second, so the light's axis lands at (h, h) and one
        // cookieSize spans one unit. With cookieSize 10, a light-space x of 5 becomes 0.5 + h. The
        // zero z scale drops the depth.
        Matrix4x4f::Multiply(translate, scale, light);
        break;
    }
    case LightType::Spot: {
        Matrix4x4f perspective;
        // Makes w proportional to z, so that x / w depends on the angle from the axis and not on
        // the distance. With spotCotangent 2 and range 10, light-space x 2 and z 5 scale to 0.2
        // and 0.5, w is 0.5, and x / w is 0.4.
        perspective.Get(3, 2) = 2.0f / data.spotCotangent;
        perspective.Get(3, 3) = 0.0f;
        const float s = 1.0f / data.GetEffectiveRange();
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, s));
        Matrix4x4f::Multiply(perspective, scale, light);
        break;
    }
    default:
        return false;
    }
    // worldToLight acts first, so the scales and offsets above work on light-space coordinates.
    Matrix4x4f::Multiply(light, data.worldToLight, out);
    return true;
}

void SetLightTypeKeywords(const LightSharedData& data, uint32_t& keywords)
{
    // Clearing all five bits first leaves at most one type bit set, and none for other light
    // types. VertexLights lies outside the mask and survives.
    keywords &= ~LightKeywords::TypeMask;
    const bool cookie = data.hasCookie != 0;
    switch (data.GetType()) {
    // One bit serves a spot with or without a cookie, because BindTextureOnly puts the default
    // spot texture in a missing cookie's place.
    case LightType::Spot: keywords |= LightKeywords::Spot; break;
    case LightType::Directional: keywords |= cookie ? LightKeywords::DirectionalCookie : LightKeywords::Directional; break;
    case LightType::Point: keywords |= cookie ? LightKeywords::PointCookie : LightKeywords::Point; break;
    default: break;
    }
}

void BindLightTexture(const LightSharedData& data, float fade, uint32_t& keywords, const TextureBindInfo& cookieInfo,
                      const TextureBindInfo& spotTexture, const TextureBindInfo& attenuationTexture,
                      GraphicsDevice& device)
{
    (void)keywords;
    SetVector(device, LightBuiltins::LightColor, Scaled(data.shaderRecord.colorIntensity, fade));
    BindTextureOnly(data, cookieInfo, spotTexture, attenuationTexture, device);
}

// ======== Forward passes ========

void SetupForwardBaseLights(const ObjectLightData& objectLights, uint32_t& keywords, const TextureBindInfo& spotTexture,
                            const TextureBindInfo& attenuationTexture, GraphicsDevice& device)
{
    const int32_t vertexCount = std::min(objectLights.vertexLightCount, LightConstants::MaximumVertexLights);
    const ActiveLight* const* lights = objectLights.Lights();
    Vector4f colors[4];
    float x[4] = {};
    float y[4] = {};
    float z[4] = {};
    float attenuation[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < vertexCount; ++i) {
        // The list holds the per-pixel lights first: with two of them, vertex light 0 is entry 2.
        const LightSharedData& data = *lights[objectLights.pixelLightCount + i]->sharedData;
        // Only the last vertex light of the list takes vertexFade; with three lights that is i =
        // 2.
        const float fade = i == objectLights.vertexLightCount - 1 ? objectLights.vertexFade : 1.0f;
        colors[i] = Scaled(data.shaderRecord.colorIntensity, fade);
        const Vector3f position = data.GetPosition();
        x[i] = position.x;
        y[i] = position.y;
        z[i] = position.z;
        const float range = data.GetEffectiveRange();
        // With the range folded in, a shader needs only the squared distance d: 1 / (1 + d *
        // attenuation), the same curve as LightAttenuation4. Range 10 stores K / 100.
        attenuation[i] = LightConstants::AttenuationK / (range * range);
    }
    if (vertexCount > 0) {
        for (int32_t i = 0; i < 4; ++i)
            SetVector(device, LightBuiltins::LightColor0 + i, colors[i]);
        // Positions are transposed, one vector per axis, so four lights can be evaluated together.
        // The x of light 2 is the third component of VertexLightPositionX.
        SetVector(device, LightBuiltins::VertexLightPositionX, x[0], x[1], x[2], x[3]);
        SetVector(device, LightBuiltins::VertexLightPositionY, y[0], y[1], y[2], y[3]);
        SetVector(device, LightBuiltins::VertexLightPositionZ, z[0], z[1], z[2], z[3]);
        SetVector(device, LightBuiltins::VertexLightAttenuation, attenuation[0], attenuation[1], attenuation[2],
                  attenuation[3]);
        keywords |= LightKeywords::VertexLights;
    } else {
        // The caller's word may still carry the bit from an earlier object.
        keywords &= ~LightKeywords::VertexLights;
    }

    // Without a main light the position and colour are zeroed, and the type bits, light matrix and
    // texture slot stay untouched.
    if (objectLights.mainLight == nullptr) {
        SetVector(device, LightBuiltins::LightPosition, 0.0f, 0.0f, 0.0f, 0.0f);
        SetVector(device, LightBuiltins::LightColor, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const ActiveLight& main = *objectLights.mainLight;
    const LightSharedData& data = *main.sharedData;
    const Vector3f forward = data.GetForward();
    // The forward axis is negated to point back towards the light, and w 0 marks a direction.
    SetVector(device, LightBuiltins::LightPosition, -forward.x, -forward.y, -forward.z, 0.0f);
    SetLightMatrix(data, device);
    SetLightTypeKeywords(data, keywords);
    SetVector(device, LightBuiltins::LightColor, Scaled(data.shaderRecord.colorIntensity, objectLights.mainLightScale));
    BindTextureOnly(data, main.cookieInfo, spotTexture, attenuationTexture, device);
}

void SetupForwardAddLight(const LightSharedData& data, float fade, uint32_t& keywords, const TextureBindInfo& cookieInfo,
                          const TextureBindInfo& spotTexture, const TextureBindInfo& attenuationTexture,
                          GraphicsDevice& device)
{
    if (data.Is(LightType::Directional)) {
        const Vector3f forward = data.GetForward();
        SetVector(device, LightBuiltins::LightPosition, -forward.x, -forward.y, -forward.z, 0.0f);
    } else {
        const Vector3f position = data.GetPosition();
        // w 1 marks a position, which lets a shader treat both kinds with one formula such as
        // LightPosition.xyz - p * w.
        SetVector(device, LightBuiltins::LightPosition, position.x, position.y, position.z, 1.0f);
    }
    SetLightMatrix(data, device);
    SetLightTypeKeywords(data, keywords);
    BindLightTexture(data, fade, keywords, cookieInfo, spotTexture, attenuationTexture, device);
}

// ======== Vertex-lit pass ========

void SetupVertexLitLights(int32_t count, const LightShaderRecord* entries, uint32_t& keywords, GraphicsDevice& device)
{
    // A negative count becomes 0 and a large one is cut, which keeps the writes inside the eight
    // vectors of each table.
    count = std::clamp(count, 0, LightConstants::MaximumVertexLitLights);
    const Matrix4x4f& view = device.GetViewMatrix();
    bool anySpot = false;
    bool anyLocal = false;
    for (int32_t i = 0; i < count; ++i) {
        const LightShaderRecord& entry = entries[i];
        const Vector3f position(entry.position.x, entry.position.y, entry.position.z);
        if (entry.recordType == static_cast<int32_t>(LightType::Directional)) {
            // A directional record carries a direction in its position field, so it is rotated
            // without the view translation.
            const Vector3f d = TransformDirection(view, position);
            SetVector(device, LightBuiltins::LightPosition0 + i, -d.x, -d.y, -d.z, 0.0f);
        } else {
            const Vector3f p = TransformDirection(view, position) + Vector3f(view.data[12], view.data[13], view.data[14]);
            SetVector(device, LightBuiltins::LightPosition0 + i, p.x, p.y, p.z, 1.0f);
            anyLocal = true;
        }
        float spotX;
        float spotY = 1.0f;
        if (entry.recordSpotAngle > 0.0f) {
            anySpot = true;
            const Vector3f d = TransformDirection(view, Vector3f(entry.direction.x, entry.direction.y, entry.direction.z));
            SetVector(device, LightBuiltins::SpotDirection0 + i, -d.x, -d.y, -d.z, 0.0f);
            const float angle = DegreesToRadians(entry.recordSpotAngle);
            // A cone falloff can be formed as (cosine - spotX) * spotY, 0 at the outer edge and 1
            // at the inner one. For 60 degrees spotX is cos 30 = 0.866; an inner cosine of 0.966
            // would give a difference of 0.1 and spotY 10. Equal cosines fall back to 1 to avoid
            // dividing by zero.
            spotX = std::cos(angle * 0.5f);
            const float difference = std::cos(angle * LightConstants::InnerSpotFactor) - spotX;
            spotY = difference != 0.0f ? 1.0f / difference : 1.0f;
        } else {
            SetVector(device, LightBuiltins::SpotDirection0 + i, 0.0f, 0.0f, 1.0f, 0.0f);
            // A light without a cone gets the marker where a spot has its cosine, with spotY left
            // at 1.
            spotX = LightConstants::Marker;
        }
        SetVector(device, LightBuiltins::LightAttenuation0 + i, spotX, spotY, entry.attenuationFactor,
                  entry.recordRange * entry.recordRange);
        SetVector(device, LightBuiltins::LightColor0 + i, entry.colorIntensity);
    }
    // Clears the unused slots so that lights of an earlier, longer setup do not linger: with count
    // 3, slots 3 to 7 become zero.
    for (int32_t i = count; i < LightConstants::MaximumVertexLitLights; ++i) {
        SetVector(device, LightBuiltins::LightColor0 + i, 0.0f, 0.0f, 0.0f, 0.0f);
        SetVector(device, LightBuiltins::LightPosition0 + i, 0.0f, 0.0f, 0.0f, 0.0f);
        SetVector(device, LightBuiltins::LightAttenuation0 + i, 0.0f, 0.0f, 0.0f, 0.0f);
        SetVector(device, LightBuiltins::SpotDirection0 + i, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    GetLightPassValues().lightCount = static_cast<float>(count);
    keywords &= ~LightKeywords::TypeMask;
    // One keyword covers the whole set, so a single spot selects Spot even among point lights.
    // Directional lights alone leave no type bit set.
    if (anySpot)
        keywords |= LightKeywords::Spot;
    else if (anyLocal)
        keywords |= LightKeywords::Point;
}

void SetupVertexLitLightsFromActive(int32_t count, const ActiveLight* activeLights, uint32_t& keywords,
                                    GraphicsDevice& device)
{
    count = std::clamp(count, 0, LightConstants::MaximumVertexLitLights);
    LightShaderRecord entries[LightConstants::MaximumVertexLitLights];
    for (int32_t i = 0; i < count; ++i) {
        // The record is copied, so the fade below never reaches the shared light data.
        entries[i] = activeLights[i].sharedData->shaderRecord;
        const float fade = activeLights[i].fade;
        Vector4f& color = entries[i].colorIntensity;
        // Only the colour channels fade; the fourth component is set to 1.
        color = Vector4f(color.x * fade, color.y * fade, color.z * fade, 1.0f);
    }
    SetupVertexLitLights(count, entries, keywords, device);
}

void SetupVertexLitLightsFromComponents(const Light* const* lights, int32_t count, uint32_t& keywords,
                                        GraphicsDevice& device)
{
    LightShaderRecord entries[LightConstants::MaximumVertexLitLights];
    int32_t used = 0;
    // Skipped lights take no slot: null, A, null, B fills entries 0 and 1, so valid lights late in
    // the array still get in.
    for (int32_t i = 0; i < count && used < LightConstants::MaximumVertexLitLights; ++i)
        if (lights[i] != nullptr && lights[i]->GetSharedData() != nullptr)
            entries[used++] = lights[i]->GetSharedData()->shaderRecord;
    SetupVertexLitLights(used, entries, keywords, device);
    if (const RenderSettings* settings = RenderSettings::Get()) {
        const ColorRGBAf ambient = settings->GetScaledAmbientSkyColor();
        SetVector(device, LightBuiltins::AmbientLight, ambient.r, ambient.g, ambient.b, ambient.a);
    }
}

// ======== Scissor ========

int32_t ComputeLightScissorRects(const Rectf* rects, bool stereo, const RectInt& viewport, bool fullRect,
                                 const LightScissorTarget& target, RectInt out[2])
{
    // A full rectangle drops the viewport's offset but keeps its width and height as the scale for
    // the normalised rects.
    const float vx = fullRect ? 0.0f : static_cast<float>(viewport.x);
    const float vy = fullRect ? 0.0f : static_cast<float>(viewport.y);
    const float vw = static_cast<float>(viewport.width);
    const float vh = static_cast<float>(viewport.height);
    if (!target.singlePassStereo) {
        // Without single-pass stereo there is one rectangle per call; the mask keeps the eye index
        // at 0 or 1, and mono drawing reads entry 0.
        const Rectf& r = rects[stereo ? (target.currentEye & 1) : 0];
        out[0] = RoundRectToPixels(Rectf(r.x * vw + vx, r.y * vh + vy, r.width * vw, r.height * vh));
        return 1;
    }
    const float eyeShift = static_cast<float>(target.eyeTargetWidth != 0 ? target.eyeTargetWidth : 1) * 0.5f;
    for (int32_t eye = 0; eye < 2; ++eye) {
        const Rectf& r = rects[eye];
        // Each eye takes half the horizontal extent, and the second is shifted by half of
        // eyeTargetWidth. With a 2000 wide viewport at x 0, a rect of x 0.25 and width 0.5, and
        // eyeTargetWidth 2000, eye 0 gets x 250 and width 500, eye 1 x 1250 and the same width.
        Rectf scaled(r.x * vw * 0.5f + vx * 0.5f, r.y * vh + vy, r.width * vw * 0.5f, r.height * vh);
        if (eye == 1)
            scaled.x += eyeShift;
        out[eye] = RoundRectToPixels(scaled);
    }
    return 2;
}

void ApplyLightScissor(const Rectf* rects, bool stereo, const RectInt& viewport, bool fullRect,
                       const LightScissorTarget& target, GraphicsDevice& device)
{
    RectInt scissors[2];
    // The returned count picks the call, since scissors[1] is filled only when two rectangles are
    // answered.
    if (ComputeLightScissorRects(rects, stereo, viewport, fullRect, target, scissors) == 1)
        device.SetScissorRect(scissors[0]);
    else
        device.SetStereoScissorRects(scissors);
}

void RestoreScissor(bool wasEnabled, const RectInt& rect, GraphicsDevice& device)
{
    // The rectangle matters only if a scissor was enabled before; otherwise it is ignored and the
    // scissor is switched off.
    if (wasEnabled)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

// ======== Attenuation ========

float LightAttenuation(float x)
{
    const float a = 1.0f / (1.0f + LightConstants::AttenuationK * x);
    if (x < LightConstants::AttenuationFadeStart)
        return a;
    if (x > 1.0f)
        return 0.0f;
    // Scales the curve by a linear ramp that is 1 at AttenuationFadeStart, so the value joins the
    // unfaded part without a jump.
    return a * (1.0f - (x - LightConstants::AttenuationFadeStart) / LightConstants::AttenuationFadeWidth);
}

void LightAttenuation4(const float distancesSquared[4], const float rangesSquared[4], float out[4])
{
    // With no fade or cutoff, a distance equal to the range still gives 1 / (K + 1), and farther
    // points stay above 0, unlike in LightAttenuation.
    for (int32_t i = 0; i < 4; ++i)
        out[i] = 1.0f / (LightConstants::AttenuationK * distancesSquared[i] / rangesSquared[i] + 1.0f);
}
