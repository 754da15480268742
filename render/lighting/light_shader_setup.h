#pragma once
// Lights as shader input for the forward passes: the light matrix that maps world space to a
// light's cookie or attenuation space, the five light-type keyword bits, the device's built-in
// light values of the base pass (main light and four vertex lights), of each additional
// per-pixel light and of the eight-light vertex-lit pass, the light's scissor, and the
// distance attenuation curve. Everything here writes the given device's built-in value block
// (graphics/builtin_property_tables.h) on the thread that owns the device; the light data is
// only read, through the records' counted references.

#include <cstdint>

#include "graphics/graphics_device_types.h"
#include "math/matrix4x4.h"
#include "math/rect.h"
#include "render/lighting/active_light.h"

class GraphicsDevice;
struct ObjectLightData;

// Where the forward passes find the light values among the device's built-in values. The
// tables have no entry for the light matrix or the vertex-lit light count yet: the passes take
// the matrix from BuildLightMatrix and the count from LightPassValues.
namespace LightBuiltins {
constexpr int32_t LightAttenuation0 = 8;  // eight vectors
constexpr int32_t LightColor0 = 16;  // eight vectors; the first four are the vertex light colours
constexpr int32_t LightPosition0 = 24;  // eight vectors
constexpr int32_t SpotDirection0 = 32;  // eight vectors
constexpr int32_t AmbientLight = 43;
constexpr int32_t LightPosition = 70;  // the forward light's position (w 0: a direction)
constexpr int32_t LightColor = 71;  // the forward light's colour
constexpr int32_t VertexLightPositionX = 56;
constexpr int32_t VertexLightPositionY = 57;
constexpr int32_t VertexLightPositionZ = 58;
constexpr int32_t VertexLightAttenuation = 59;
constexpr int32_t LightTexture = 2;  // texture slot
}  // namespace LightBuiltins

// The light-type bits of a pass's keyword word, and the vertex-light bit.
namespace LightKeywords {
constexpr uint32_t Spot = 1u << 0;
constexpr uint32_t Directional = 1u << 1;
constexpr uint32_t DirectionalCookie = 1u << 2;
constexpr uint32_t Point = 1u << 3;
constexpr uint32_t PointCookie = 1u << 4;
constexpr uint32_t TypeMask = 0x1Fu;
constexpr uint32_t VertexLights = 0x80000u;
}  // namespace LightKeywords

// The light values the device's tables have no entry for: the last light matrix written and
// the vertex-lit light count, per thread (each render job's thread owns its device).
struct LightPassValues {
    Matrix4x4f lightMatrix;
    float lightCount = 0.0f;
};
LightPassValues& GetLightPassValues();

// What the caller knows of the eye being drawn (the device does not report it).
struct LightScissorTarget {
    bool singlePassStereo = false;  // the device renders both eyes in one pass
    int32_t currentEye = 0;
    int32_t eyeTargetWidth = 0;  // the width of one eye's target; 0 counts as 1
};

// The light matrix times worldToLight; nothing is written for a directional light without a
// cookie, an area light or an unknown type. Answers whether out was written.
bool BuildLightMatrix(const LightSharedData& data, Matrix4x4f& out);
void SetLightTypeKeywords(const LightSharedData& data, uint32_t& keywords);
// The light colour (its colour and intensity times fade) and its texture: the cookie, or the
// default spot cookie for a spot without one, or the attenuation texture for a point without
// one; a directional light binds only its cookie.
void BindLightTexture(const LightSharedData& data, float fade, uint32_t& keywords, const TextureBindInfo& cookieInfo,
                      const TextureBindInfo& spotTexture, const TextureBindInfo& attenuationTexture,
                      GraphicsDevice& device);
void SetupForwardBaseLights(const ObjectLightData& objectLights, uint32_t& keywords, const TextureBindInfo& spotTexture,
                            const TextureBindInfo& attenuationTexture, GraphicsDevice& device);
void SetupForwardAddLight(const LightSharedData& data, float fade, uint32_t& keywords, const TextureBindInfo& cookieInfo,
                          const TextureBindInfo& spotTexture, const TextureBindInfo& attenuationTexture,
                          GraphicsDevice& device);
// At most eight entries, each a shader record whose colour carries its fade.
void SetupVertexLitLights(int32_t count, const LightShaderRecord* entries, uint32_t& keywords, GraphicsDevice& device);
void SetupVertexLitLightsFromActive(int32_t count, const ActiveLight* activeLights, uint32_t& keywords,
                                    GraphicsDevice& device);
// Null lights are skipped; at most eight records, unchanged. The device's ambient value takes
// the render settings' scaled ambient sky colour (left as it is without render settings).
void SetupVertexLitLightsFromComponents(const Light* const* lights, int32_t count, uint32_t& keywords,
                                        GraphicsDevice& device);

// The scissor rectangles ApplyLightScissor sets: one, or two when the device renders both
// eyes in one pass; answers how many.
int32_t ComputeLightScissorRects(const Rectf* rects, bool stereo, const RectInt& viewport, bool fullRect,
                                 const LightScissorTarget& target, RectInt out[2]);
void ApplyLightScissor(const Rectf* rects, bool stereo, const RectInt& viewport, bool fullRect,
                       const LightScissorTarget& target, GraphicsDevice& device);
void RestoreScissor(bool wasEnabled, const RectInt& rect, GraphicsDevice& device);

// x = squared distance over squared range: 1 / (1 + K x), fading to 0 over the last part of
// the range and 0 beyond it.
float LightAttenuation(float x);
// 1 / (K x / r + 1) for four pairs of squared distance and squared range, without the fade.
void LightAttenuation4(const float distancesSquared[4], const float rangesSquared[4], float out[4]);
