/*
 * Renders the sky material into six cube faces and sums them into a second-order
 * spherical-harmonics probe. CaptureSkyFaces owns the device work: it opens a frame if needed,
 * borrows a temporary target, draws and reads back one face at a time, and hands each to a
 * visitor. RenderSkyToSH supplies a visitor that calls ProjectFaceToSH, which adds one sixth of
 * the sphere to the output per face. Both use the same Faces table, so a texel is projected along
 * the direction it was drawn with. The output accumulates, so ComputeSkyAmbientProbe clears it
 * first.
 */
#include "render/lighting/sky_ambient_probe.h"

#include <cmath>
#include <cstring>

#include "core/memory/memory_manager.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/image_reference.h"
#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "math/color_space.h"
#include "math/math_constants.h"
#include "math/quaternion.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/camera/saved_render_state.h"
#include "render/lighting/light.h"
#include "render/lighting/light_shader_setup.h"
#include "render/render_settings.h"
#include "render/sky/skybox.h"

// In each row back equals right cross up, which keeps the view matrix built from the three a pure
// rotation. For +x, (0, 0, 1) cross (0, 1, 0) is (-1, 0, 0). Changing one vector alone would
// mirror or skew the face.
const SkyAmbientProbe::Face SkyAmbientProbe::Faces[6] = {
    {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},   // +x
    {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},   // -x
    {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},   // +y
    {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},   // -y
    {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},  // +z
    {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},    // -z
};

namespace {

using namespace SkyAmbientProbe;

constexpr int32_t Coefficients = SphericalHarmonicsL2::CoefficientCount;
constexpr int32_t Channels = SphericalHarmonicsL2::ChannelCount;
// Colour, depth and stencil.
constexpr uint32_t ClearAll = 7;
// The device hands read-back pixels over as four bytes a texel, red first, top row first.
constexpr uint32_t ReadBackTexelBytes = 4;

// Red, green and blue of texel (column, row) of a face image; the first of the four values is
// alpha in both formats.
void ReadTexel(const ImageReference& face, int32_t column, int32_t row, float (&colour)[Channels])
{
    // Byte values come out as 0 to 255 and are not scaled here; the caller's channel scale does
    // that.
    const uint8_t* texel = face.data + size_t(row) * size_t(face.rowBytes) +
                           size_t(column) * TextureFormat::BytesPerPixel(face.format);
    if (face.format == FloatFaceFormat) {
        float values[4];
        std::memcpy(values, texel, sizeof values);
        for (int32_t channel = 0; channel < Channels; ++channel)
            colour[channel] = values[channel + 1];
        return;
    }
    for (int32_t channel = 0; channel < Channels; ++channel)
        colour[channel] = float(texel[channel + 1]);
}

// The temporary target of the capture in one colour format, or null when it cannot be had.
RenderTexture* GetFaceTexture(int32_t faceSize, int32_t colorFormat)
{
    RenderTexturePool* pool = RenderTexturePool::Get();
    if (pool == nullptr)
        return nullptr;
    TemporaryTextureDescriptor descriptor;
    descriptor.width = faceSize;
    descriptor.height = faceSize;
    descriptor.depthFormat = TextureDepthFormat;
    descriptor.colorFormat = colorFormat;
    RenderTexture* texture = pool->GetTemporary(descriptor);
    // A texture that cannot be created goes back to the pool before null is returned, so the
    // caller can try the other format without leaking this one.
    if (texture != nullptr && !texture->IsCreated() && !texture->Create()) {
        pool->ReleaseTemporary(texture);
        return nullptr;
    }
    return texture;
}

// The sun's direction for the sky shader, with no colour: the sky lights itself.
void SetSkyMainLight(GraphicsDevice& device)
{
    // This is the direction used when there is no sun, or when it has no entity or transform;
    // otherwise the sun's rotation turns it. It is written with w = 0, as a direction rather than
    // a position.
    Vector3f direction(0.0f, 0.0f, -1.0f);
    const RenderSettings* settings = RenderSettings::Get();
    if (Light* sun = settings != nullptr ? settings->GetSunLight() : nullptr)
        if (const Entity* entity = sun->GetEntity())
            if (Transform* transform = entity->GetTransform())
                direction = Quaternionf::RotateVector(transform->GetRotation(), direction);
    BuiltinValueBlock& block = device.GetBuiltinValues();
    const float position[4] = {direction.x, direction.y, direction.z, 0.0f};
    std::memcpy(block.vectors[LightBuiltins::LightPosition], position, sizeof position);
    std::memset(block.vectors[LightBuiltins::LightColor], 0, sizeof(float) * 4);
}

// The device's rows (top first) into the face image, bottom row first.
void ReadFace(GraphicsDevice& device, int32_t faceSize, uint8_t* readBack, const ImageReference& face)
{
    if (!device.ReadPixels(0, 0, faceSize, faceSize, readBack))
        return;
    const size_t readRowBytes = size_t(faceSize) * ReadBackTexelBytes;
    for (int32_t row = 0; row < faceSize; ++row) {
        // Flips the rows: with 64 texels a side, image row 0 is read from device row 63, which
        // starts at byte 63 * 256 = 16128.
        const uint8_t* source = readBack + size_t(faceSize - 1 - row) * readRowBytes;
        uint8_t* target = face.data + size_t(row) * size_t(face.rowBytes);
        for (int32_t column = 0; column < faceSize; ++column) {
            const uint8_t* rgba = source + size_t(column) * ReadBackTexelBytes;
            if (face.format == FloatFaceFormat) {
                // Moves alpha to the front and scales to 0 to 1 at once, which is why float faces
                // are handed out with a channel scale of 1. Byte faces keep 0 to 255 and get
                // ByteToUnit instead.
                const float argb[4] = {float(rgba[3]) * ByteToUnit, float(rgba[0]) * ByteToUnit,
                                       float(rgba[1]) * ByteToUnit, float(rgba[2]) * ByteToUnit};
                std::memcpy(target + size_t(column) * sizeof argb, argb, sizeof argb);
            } else {
                const uint8_t argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                std::memcpy(target + size_t(column) * sizeof argb, argb, sizeof argb);
            }
        }
    }
}

void DrawFace(Material& sky, int32_t face, bool sixSided)
{
    if (sixSided)
        DrawSkyboxFace(sky, PassForFace[face]);
    else
        DrawSkyboxSphere(sky);
}

}  // namespace

void EvaluateSHBasis(const Vector3f& d, float (&basis)[SphericalHarmonicsL2::CoefficientCount])
{
    // The order is the constant, then y, z, x, then xy, yz, z squared, xz and x squared minus y
    // squared; the terms with a single x or y factor beside the constant or z are negated. The
    // coefficients must be evaluated with the same order and signs. For (0, 0, 1) the non-zero
    // values are 0.282095, 0.488603 at index 2 and 0.946176 * 2/3 = 0.630784 at index 6.
    basis[0] = K0;
    basis[1] = -K1 * d.y;
    basis[2] = K1 * d.z;
    basis[3] = -K1 * d.x;
    basis[4] = K2 * d.x * d.y;
    basis[5] = -K2 * d.y * d.z;
    // Subtracting a third makes this term average to zero over the sphere, so a uniform sky adds
    // nothing to it. That holds only for unit directions.
    basis[6] = K3 * (d.z * d.z - 1.0f / 3.0f);
    basis[7] = -K2 * d.x * d.z;
    basis[8] = K4 * (d.x * d.x - d.y * d.y);
}

void ProjectFaceToSH(const ImageReference& face, const Vector3f& right, const Vector3f& up, const Vector3f& centre,
                     float channelScale, bool decode, SphericalHarmonicsL2& output)
{
    // A width below 2 would make the step divide by zero.
    if ((face.format != FloatFaceFormat && face.format != ByteFaceFormat) || face.data == nullptr || face.width < 2)
        return;
    const int32_t size = face.width;
    // Samples lie at texel centres on a face spanning -1 to 1. For 64 texels the start is 1/64 - 1
    // = -0.984375 and the step 0.03125, so the last sample is at 0.984375.
    const float start = 1.0f / float(size) - 1.0f;
    const float step = (1.0f - 1.0f / float(size)) * 2.0f / float(size - 1);
    SphericalHarmonicsL2 sum;
    sum.Clear();
    float totalWeight = 0.0f;
    for (int32_t row = 0; row < size && row < face.height; ++row) {
        const float v = start + float(row) * step;
        for (int32_t column = 0; column < size; ++column) {
            const float u = start + float(column) * step;
            const float lengthSquared = 1.0f + u * u + v * v;
            // Proportional to the solid angle a texel covers: nearly 4 at the middle of a face and
            // about 0.77 towards a corner, where the squared length nears 3. The constant 4 and
            // the omitted texel area cancel in the division by totalWeight.
            const float weight = 4.0f / (lengthSquared * std::sqrt(lengthSquared));
            // Row 0 has the most negative v, so it points away from up, matching the bottom-first
            // image.
            const Vector3f direction = Normalize(centre + u * right + v * up);
            float colour[Channels];
            ReadTexel(face, column, row, colour);
            float basis[Coefficients];
            EvaluateSHBasis(direction, basis);
            for (int32_t channel = 0; channel < Channels; ++channel) {
                // Scaled before decoding, because the gamma curve is applied to unit values: a
                // byte of 255 must be 1.0 by then.
                float value = colour[channel] * channelScale;
                if (decode)
                    value = GammaToLinear(value);
                for (int32_t k = 0; k < Coefficients; ++k)
                    sum.Coefficient(channel, k) += basis[k] * value * weight;
            }
            totalWeight += weight;
        }
    }
    for (int32_t channel = 0; channel < Channels; ++channel)
        for (int32_t k = 0; k < Coefficients; ++k)
            sum.Coefficient(channel, k) *= BandFactors[k];
    // Brings the face's weights to a total of 4 pi / 6, whatever its resolution. With six uniform
    // white faces coefficient 0 becomes 0.282095 * 4 pi = 3.5449, and multiplying by the basis
    // value 0.282095 again gives 1.
    output.AddWeighted(sum, 4.0f * Maths::Pi / (totalWeight * 6.0f));
}

bool CaptureSkyFaces(Material& sky, int32_t faceSize, const SkyFaceVisitor& visit, bool* usedFloatFaces)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (device == nullptr || globals == nullptr || faceSize < 2)
        return false;
    // Remembers whether the frame was opened here. Each later exit presents the frame only in that
    // case, so a caller's own frame is left open.
    bool beganFrame = false;
    if (!device->IsInsideFrame()) {
        device->BeginFrameRendering();
        beganFrame = true;
        if (!device->IsDeviceReady()) {
            device->PresentFrame();
            return false;
        }
    }

    RenderTexture* target = nullptr;
    TextureFormatCode faceFormat = ByteFaceFormat;
    if (GetGraphicsCaps().renderTextures.supportsFormat[FloatTextureFormat] != 0) {
        target = GetFaceTexture(faceSize, FloatTextureFormat);
        faceFormat = FloatFaceFormat;
    }
    // Reached when float targets are unsupported and also when getting one failed; faceFormat
    // follows the target actually obtained.
    if (target == nullptr) {
        target = GetFaceTexture(faceSize, ByteTextureFormat);
        faceFormat = ByteFaceFormat;
    }
    if (target == nullptr) {
        if (beganFrame)
            device->PresentFrame();
        return false;
    }
    if (usedFloatFaces != nullptr)
        *usedFloatFaces = faceFormat == FloatFaceFormat;

    SavedRenderState saved;
    // Must come before the target, viewport and matrices are changed below, since this is the
    // state restored after the last face.
    saved.Capture(*globals);
    // The face image and, after it, the device's read-back rows: the capture's one allocation.
    const int32_t faceRowBytes = int32_t(TextureFormat::RowBytes(faceSize, faceFormat));
    const size_t faceBytes = size_t(faceRowBytes) * size_t(faceSize);
    auto* pixels = static_cast<uint8_t*>(
        MemAlloc(faceBytes + size_t(faceSize) * size_t(faceSize) * ReadBackTexelBytes, 16, ImageReference::PixelLabel, 0));
    ImageReference face;
    face.Init(faceSize, faceSize, faceRowBytes, faceFormat, pixels);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    device->SetViewport(RectInt{0, 0, faceSize, faceSize});
    // The previous flag is kept and put back after the loop, as the capture may run inside a
    // caller's frame.
    const bool cubeFaceRendering = device->GetSecondFlagByte() != 0;
    device->SetCubeFaceRendering(true);

    Matrix4x4f projection;
    projection.SetPerspective(FieldOfView, 1.0f, NearPlane, FarPlane);
    device->SetProjectionMatrix(projection);
    device->SetWorldMatrix(Matrix4x4f());
    SetSkyMainLight(*device);
    // Only a shader with exactly six draw passes is drawn face by face; any other count goes
    // through the sphere.
    const bool sixSided = sky.GetShader() != nullptr && GetShaderDrawPassCount(*sky.GetShader()) == 6;
    const bool decode = target->sRGBWanted != 0 || ColorSpace::GetActive() == ColorSpace::Gamma;
    const float channelScale = faceFormat == FloatFaceFormat ? 1.0f : ByteToUnit;
    const ColorRGBAf black{0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t index = 0; index < 6; ++index) {
        const Face& cubeFace = Faces[index];
        Matrix4x4f view;
        // The rows turn world directions into view space with no translation, so the eye sits at
        // the origin. For face 0 the world direction +x gets view z = -1, straight ahead.
        view.SetRows3x3(cubeFace.right, cubeFace.up, cubeFace.back);
        device->SetViewMatrix(view);
        device->Clear(ClearAll, &black, 1.0f, 0);
        DrawFace(sky, index, sixSided);
        if (pixels == nullptr)
            continue;
        ReadFace(*device, faceSize, pixels + faceBytes, face);
        // The next face overwrites the same pixels, and they are freed after the loop, so a
        // visitor must use or copy the image before it returns.
        visit(index, face, channelScale, decode);
    }

    device->SetCubeFaceRendering(cubeFaceRendering);
    saved.Restore(*globals);
    // The pool needs no null check, because the target could only have come from it.
    RenderTexturePool::Get()->ReleaseTemporary(target);
    MemFree(pixels, ImageReference::PixelLabel);
    if (beganFrame)
        device->PresentFrame();
    return true;
}

bool RenderSkyToSH(Material& sky, int32_t faceSize, SphericalHarmonicsL2& output, bool* usedFloatFaces)
{
    return CaptureSkyFaces(
        sky, faceSize,
        [&output](int32_t index, const ImageReference& face, float channelScale, bool decode) {
            // The view looks along -back, so the negated vector is the face's centre direction.
            const Face& cubeFace = Faces[index];
            ProjectFaceToSH(face, cubeFace.right, cubeFace.up, -cubeFace.back, channelScale, decode, output);
        },
        usedFloatFaces);
}

bool ComputeSkyAmbientProbe(Material* sky, SphericalHarmonicsL2& output)
{
    // Cleared before the null test, so a failed call leaves a zero probe rather than old values.
    output.Clear();
    if (sky == nullptr)
        return false;
    return RenderSkyToSH(*sky, DefaultFaceSize, output, nullptr);
}
