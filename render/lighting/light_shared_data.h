#pragma once
// LightSharedData: the counted copy-on-write block that holds almost all of a light's
// settings and the values derived from them. The light (render/lighting/light.h) owns one
// reference and writes the block only while it holds the only one; render jobs on worker
// threads hold further references (their ActiveLight records) and only read. Every writer
// therefore unshares first (Light::UnshareData) and recomputes after (Recompute).
//
// Stored values are those of the light's stored form; Validate brings every one into its
// range, Recompute derives the rest: the final colour, the spot cone's cotangent and secant,
// the range of an area light and the shader record of the forward passes.

#include <cstdint>

#include "core/memory/ref_counted_object.h"
#include "math/color.h"
#include "math/layer_mask.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"
#include "math/vector4.h"
#include "objects/object_ref.h"
#include "render/command_buffer_event_lists.h"
#include "render/lighting/light_constants.h"

class Texture;

enum class LightType : int32_t { Spot = 0, Directional = 1, Point = 2, Area = 3 };
enum class LightRenderMode : int32_t { Automatic = 0, AlwaysPixel = 1, NeverPixel = 2 };

// The shadow record of a light, stored as a record of its own (its first field is stored
// under the name "type", like the light's own first field).
struct LightShadowSettings {
    static constexpr const char* TypeName = "ShadowSettings";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 28;

    int32_t shadowType = 0;  // 0 none, 1 hard, 2 soft
    int32_t resolution = -1;  // -1: the quality level decides
    int32_t customResolution = -1;
    float strength = 1.0f;
    float bias = LightConstants::DefaultShadowBias;
    float normalBias = LightConstants::DefaultShadowNormalBias;
    float nearPlane = LightConstants::DefaultShadowNearPlane;

    void Reset() { *this = LightShadowSettings(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("type", shadowType);
        visitor.Int32("resolution", resolution);
        visitor.Int32("customResolution", customResolution);
        visitor.Float("strength", strength);
        visitor.Float("bias", bias);
        visitor.Float("normalBias", normalBias);
        visitor.Float("nearPlane", nearPlane);
    }
};

// What the forward passes read of a light (filled by FillShaderRecord).
struct LightShaderRecord {
    Vector4f position{0.0f, 0.0f, 0.0f, 1.0f};  // directional: the forward axis, w 0
    Vector4f direction{0.0f, 0.0f, 1.0f, 1.0f};  // spot: the forward axis, w 0
    Vector4f colorIntensity{0.0f, 0.0f, 0.0f, 1.0f};
    float recordRange = 0.0f;
    float attenuationFactor = 0.0f;  // K / range squared, 0 for directional lights
    float recordSpotAngle = 0.0f;  // degrees; the marker for lights that are not spots
    int32_t recordType = 1;
};

class LightSharedData : public RefCountedObject {
public:
    static constexpr int32_t CommandBufferEventCount = 4;

    explicit LightSharedData(MemoryLabel label);
    // The copy of copy-on-write: every value; the command-buffer lists take the source's
    // buffers and leave the source deep copies in their places (no count changes).
    LightSharedData(const LightSharedData& other);
    LightSharedData& operator=(const LightSharedData&) = delete;

    // The defaults of a fresh light. Leaves the owner, the baked index, the cookie, the shader
    // record, the matrices and the command buffers alone.
    void Reset();
    // Brings every stored value into its range; a spot cookie that is not square is reported
    // (mode 1, context the owner) and dropped.
    void Validate();
    // The derived values.
    void Recompute();
    void FillShaderRecord();
    // The light's matrices without scale, from its transform's pose.
    void SetMatrices(const Matrix4x4f& localToWorldNoScale, const Matrix4x4f& worldToLocalNoScale);
    void ReleaseCommandBuffers() { commandBuffers.ClearAll(); }

    float GetEffectiveRange() const { return type == static_cast<int32_t>(LightType::Area) ? areaRange : range; }
    LightType GetType() const { return static_cast<LightType>(type); }
    bool Is(LightType kind) const { return type == static_cast<int32_t>(kind); }
    // The cookie as a texture, or null when it does not lead to one.
    Texture* GetCookie() const;
    Vector3f GetPosition() const { return Vector3f(lightToWorld.data[12], lightToWorld.data[13], lightToWorld.data[14]); }
    Vector3f GetForward() const { return Vector3f(lightToWorld.data[8], lightToWorld.data[9], lightToWorld.data[10]); }

    int32_t ownerInstanceId = 0;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    LayerMask cullingMask{0xFFFFFFFFu};
    int32_t type = static_cast<int32_t>(LightType::Point);
    float intensity = 1.0f;
    float range = LightConstants::DefaultRange;
    Vector2f areaSize{1.0f, 1.0f};
    float spotAngle = LightConstants::DefaultSpotAngle;
    float cookieSize = LightConstants::DefaultRange;
    float spotCotangent = 0.0f;
    float spotSecant = 0.0f;
    int32_t renderMode = static_cast<int32_t>(LightRenderMode::Automatic);
    int32_t bakeMode = LightConstants::BakeModeDefault;
    uint8_t hasCookie = 0;
    uint8_t drawHalo = 0;
    int32_t bakeResultIndex = -1;
    ObjectRef cookie;
    LightShadowSettings shadows;
    LightShaderRecord shaderRecord;
    ColorRGBAf finalColor{1.0f, 1.0f, 1.0f, 1.0f};
    float areaRange = 0.0f;
    CommandBufferEventLists commandBuffers;
    Matrix4x4f lightToWorld;
    Matrix4x4f worldToLight;
};

// The range of an area light of that intensity and size. The root's argument is clamped at 0:
// a light dimmer than the attenuation constant reaches nothing, not NaN.
float ComputeAreaRange(float intensity, const Vector2f& areaSize);
