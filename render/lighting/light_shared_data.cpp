/*
 * Brings a light's stored settings into range and derives from them the final colour, the spot
 * cone values, the area range and the record the shaders read. A writer changes fields or
 * matrices, calls Validate to correct the stored values, then Recompute to refresh the derived
 * ones; neither calls the other. Position and direction in the shader record come from the matrix
 * given to SetMatrices, so that has to be current before the record is filled. Copying a block
 * serves copy-on-write: values are duplicated and the command-buffer lists are split between the
 * two blocks.
 */
#include "render/lighting/light_shared_data.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "graphics/texture/texture.h"
#include "math/color_space.h"
#include "math/scalar_helpers.h"

namespace {

// Lower bound first, so that NaN takes the lower bound.
float ClampToRange(float value, float low, float high)
{
    // A comparison with NaN is false, so the negated test catches it; written as value < low, NaN
    // would fall through and be returned unchanged.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// NaN fails the comparison as well and becomes 0.
float RaiseToZero(float value) { return value >= 0.0f ? value : 0.0f; }

bool IsOneBakeBit(int32_t mode)
{
    return mode == LightConstants::BakeModeRealtimeAndBaked || mode == LightConstants::BakeModeBakedA ||
           mode == LightConstants::BakeModeDefault;
}

void SetSpotValues(float spotAngleDegrees, float& cotangent, float& secant)
{
    // The stored angle spans the whole cone, the ratios need its half: a 90 degree spot gives 45
    // degrees, a cotangent of 1 and a secant of about 1.414.
    const float half = DegreesToRadians(spotAngleDegrees * 0.5f);
    cotangent = std::cos(half) / std::sin(half);
    secant = 1.0f / std::cos(half);
}

}  // namespace

// The root scales half the longer side: an intensity of five times AttenuationK on a 2 by 4 area
// gives sqrt(4) * 2 = 4.
float ComputeAreaRange(float intensity, const Vector2f& areaSize)
{
    // Mended: below the attenuation constant the argument is negative and the root NaN.
    const float argument = std::max(intensity / LightConstants::AttenuationK - 1.0f, 0.0f);
    return std::sqrt(argument) * (std::max(areaSize.x, areaSize.y) * 0.5f);
}

LightSharedData::LightSharedData(MemoryLabel label) : RefCountedObject(label)
{
    commandBuffers.Construct(CommandBufferEventCount);
    // The field initialisers leave these derived values at 0, so they are computed here to match
    // the default settings.
    SetSpotValues(spotAngle, spotCotangent, spotSecant);
    areaRange = ComputeAreaRange(intensity, areaSize);
}

// Fields are copied by name, so a field added to the class must be added here too, or an unshared
// block silently falls back to its default.
LightSharedData::LightSharedData(const LightSharedData& other)
    : RefCountedObject(other),
      ownerInstanceId(other.ownerInstanceId),
      color(other.color),
      cullingMask(other.cullingMask),
      type(other.type),
      intensity(other.intensity),
      range(other.range),
      areaSize(other.areaSize),
      spotAngle(other.spotAngle),
      cookieSize(other.cookieSize),
      spotCotangent(other.spotCotangent),
      spotSecant(other.spotSecant),
      renderMode(other.renderMode),
      bakeMode(other.bakeMode),
      hasCookie(other.hasCookie),
      drawHalo(other.drawHalo),
      bakeResultIndex(other.bakeResultIndex),
      cookie(other.cookie),
      shadows(other.shadows),
      shaderRecord(other.shaderRecord),
      finalColor(other.finalColor),
      areaRange(other.areaRange),
      lightToWorld(other.lightToWorld),
      worldToLight(other.worldToLight)
{
    // The lists' own copy: the buffers scripts hold stay with the copy that is written, and
    // the block the readers keep gets copies in the same places.
    commandBuffers.CopyConstruct(const_cast<CommandBufferEventLists&>(other.commandBuffers));
}

void LightSharedData::Reset()
{
    shadows.Reset();
    color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    intensity = 1.0f;
    type = static_cast<int32_t>(LightType::Point);
    range = LightConstants::DefaultRange;
    cookieSize = LightConstants::DefaultRange;
    areaSize = Vector2f(1.0f, 1.0f);
    spotAngle = LightConstants::DefaultSpotAngle;
    SetSpotValues(LightConstants::DefaultSpotAngle, spotCotangent, spotSecant);
    renderMode = static_cast<int32_t>(LightRenderMode::Automatic);
    // The cookie reference itself stays, so this flag reads 0 until Recompute looks the cookie up
    // again.
    hasCookie = 0;
    drawHalo = 0;
    bakeMode = LightConstants::BakeModeDefault;
    cullingMask = LayerMask(0xFFFFFFFFu);
    // White at intensity 1 is unchanged by the gamma conversion, so this equals what Recompute
    // would derive.
    finalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    areaRange = ComputeAreaRange(intensity, areaSize);
}

Texture* LightSharedData::GetCookie() const
{
    NativeObject* object = cookie.Dereference();
    if (object == nullptr || !object->IsDerivedFrom(Texture::typeRecord))
        return nullptr;
    return static_cast<Texture*>(object);
}

void LightSharedData::Validate()
{
    if (Texture* texture = GetCookie()) {
        const bool isCube = texture->GetDimension() == TextureDimension::Cube;
        // A point light needs a cube texture, the other types must not have one; a mismatch is
        // dropped without a report.
        if (Is(LightType::Point) ? !isCube : isCube) {
            cookie = ObjectRef();
        } else if (Is(LightType::Spot) && texture->GetDataWidth() != texture->GetDataHeight()) {
            ReportAt("A spot light's cookie must be square; the cookie is removed", ReportMode::Error,
                     ownerInstanceId);
            cookie = ObjectRef();
        }
    }
    type = std::clamp(type, 0, 3);
    if (!IsOneBakeBit(bakeMode))
        bakeMode = LightConstants::BakeModeDefault;
    intensity = ClampToRange(intensity, 0.0f, LightConstants::MaximumIntensity);
    range = RaiseToZero(range);
    areaSize = Vector2f(RaiseToZero(areaSize.x), RaiseToZero(areaSize.y));
    cookieSize = RaiseToZero(cookieSize);
    // SetSpotValues divides by the sine and cosine of half this angle, so it has to be in range
    // before Recompute runs.
    spotAngle = ClampToRange(spotAngle, LightConstants::MinimumSpotAngle, LightConstants::MaximumSpotAngle);
    shadows.bias = ClampToRange(shadows.bias, 0.0f, LightConstants::DefaultRange);
    shadows.normalBias = ClampToRange(shadows.normalBias, 0.0f, LightConstants::MaximumShadowNormalBias);
    // The near plane's lower limit follows the range until it meets the cap. The range must be
    // corrected first, since a NaN range would pass through std::min into the limit.
    const float nearest = std::min(range * LightConstants::ShadowNearPlaneRangeFactor, LightConstants::ShadowNearPlaneCap);
    shadows.nearPlane = ClampToRange(shadows.nearPlane, nearest, LightConstants::DefaultRange);
    shadows.strength = ClampToRange(shadows.strength, 0.0f, 1.0f);
}

void LightSharedData::Recompute()
{
    hasCookie = GetCookie() != nullptr ? 1 : 0;
    // Intensity is multiplied in before the conversion, so the result is not linear in intensity.
    // Alpha is scaled but not converted.
    finalColor = ColorRGBAf(GammaToLinear(color.r * intensity), GammaToLinear(color.g * intensity),
                            GammaToLinear(color.b * intensity), color.a * intensity);
    SetSpotValues(spotAngle, spotCotangent, spotSecant);
    FillShaderRecord();
    areaRange = ComputeAreaRange(intensity, areaSize);
}

void LightSharedData::FillShaderRecord()
{
    LightShaderRecord& record = shaderRecord;
    const float effectiveRange = GetEffectiveRange();
    // Unlike finalColor, which is converted in either colour space, the record's colour stays in
    // gamma unless linear is active.
    const bool linear = ColorSpace::GetActive() == ColorSpace::Linear;
    const auto channel = [&](float c) { return linear ? GammaToLinear(c * intensity) : c * intensity; };
    record.colorIntensity = Vector4f(channel(color.r), channel(color.g), channel(color.b), color.a * intensity);
    record.recordRange = effectiveRange;
    const Vector3f position = GetPosition();
    const Vector3f forward = GetForward();
    const float attenuation = LightConstants::AttenuationK / (effectiveRange * effectiveRange);
    switch (GetType()) {
    case LightType::Spot:
        record.position = Vector4f(position.x, position.y, position.z, 1.0f);
        record.direction = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        record.attenuationFactor = attenuation;
        record.recordSpotAngle = spotAngle;
        break;
    case LightType::Directional:
        record.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        record.direction = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        record.attenuationFactor = 0.0f;
        record.recordSpotAngle = LightConstants::Marker;
        break;
    case LightType::Point:
        record.position = Vector4f(position.x, position.y, position.z, 1.0f);
        record.direction = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        record.attenuationFactor = attenuation;
        record.recordSpotAngle = LightConstants::Marker;
        break;
    // Area lights get colour, range and type; position, direction, attenuation and spot angle keep
    // their earlier contents.
    case LightType::Area:
        break;
    default:
        ReportAt("The light type is not supported by the forward passes", ReportMode::Error, ownerInstanceId);
        // Leaves recordType as it was, although colour and range have already been overwritten.
        return;
    }
    record.recordType = type;
}

// Does not refresh the shader record: after a move it holds the old position and direction until
// FillShaderRecord runs again.
void LightSharedData::SetMatrices(const Matrix4x4f& localToWorldNoScale, const Matrix4x4f& worldToLocalNoScale)
{
    lightToWorld = localToWorldNoScale;
    worldToLight = worldToLocalNoScale;
}
