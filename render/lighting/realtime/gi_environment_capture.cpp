/*
 * Turns the ambient settings into six cube faces of linear RGBA floats, packed face after face in
 * one buffer that the caller owns and sizes at 6 x faceSize x faceSize x 4 floats. FillEnvironment
 * chooses the path: flat and gradient colours are computed here, while the skybox goes through the
 * renderer pointer, whose signature RenderSkyboxFaces matches. The gradient makes byte images and
 * hands them to DecodeByteFace. The functions keep no state between calls, and only the two that
 * return bool check the buffer pointer.
 */
#include "render/lighting/realtime/gi_environment_capture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/image/image_reference.h"
#include "math/color_space.h"
#include "render/lighting/sky_ambient_probe.h"

namespace {

size_t FaceTexels(int32_t faceSize) { return size_t(faceSize) * size_t(faceSize); }

// The clamp comes before the conversion because a value outside 0 to 255 would not fit the byte;
// adding 0.5 rounds to nearest, so 0.5 gives 127.5 + 0.5 = 128.
uint8_t QuantisedChannel(float channel) { return uint8_t(int32_t(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f)); }

}  // namespace

void FillFlat(const EnvironmentAmbient& ambient, int32_t faceSize, float* buffer)
{
    // The ambient intensity plays no part here; only the skybox path applies it.
    const float texel[4] = {GammaToLinear(ambient.sky.r), GammaToLinear(ambient.sky.g), GammaToLinear(ambient.sky.b),
                            ambient.sky.a};
    const size_t count = FaceTexels(faceSize) * EnvironmentFaceCount;
    for (size_t i = 0; i < count; ++i)
        std::copy(texel, texel + 4, buffer + i * 4);
}

void DecodeByteFace(const uint8_t* texels, int32_t face, int32_t faceSize, float* buffer, float scale,
                    float intensity)
{
    const float e = scale * intensity;
    // Faces are contiguous: at size 8, face 2 starts at float 2 x 64 x 4 = 512.
    float* out = buffer + size_t(face) * FaceTexels(faceSize) * 4;
    for (size_t i = 0; i < FaceTexels(faceSize); ++i) {
        for (int32_t c = 0; c < 3; ++c)
            out[i * 4 + size_t(c)] = GammaToLinear(float(texels[i * 4 + size_t(c)]) * e);
        out[i * 4 + 3] = 1.0f;
    }
}

void FillGradient(const EnvironmentAmbient& ambient, int32_t faceSize, float* buffer)
{
    const ColorRGBAf* faces[EnvironmentFaceCount] = {&ambient.equator, &ambient.equator, &ambient.sky,
                                                     &ambient.ground,  &ambient.equator, &ambient.equator};
    std::vector<uint8_t> image(FaceTexels(faceSize) * 4);
    for (int32_t face = 0; face < EnvironmentFaceCount; ++face) {
        const ColorRGBAf& colour = *faces[face];
        const uint8_t texel[4] = {QuantisedChannel(colour.r), QuantisedChannel(colour.g), QuantisedChannel(colour.b),
                                  QuantisedChannel(colour.a)};
        for (size_t i = 0; i < FaceTexels(faceSize); ++i)
            std::copy(texel, texel + 4, image.begin() + ptrdiff_t(i * 4));
        // The byte alpha is dropped here, since the decode writes 1 for every texel.
        DecodeByteFace(image.data(), face, faceSize, buffer, 1.0f / 255.0f, 1.0f);
    }
}

bool RenderSkyboxFaces(Material& material, int32_t faceSize, float* buffer, float intensity)
{
    if (buffer == nullptr || faceSize < 2)
        return false;
    // The faces land in a scratch copy, so that a capture that fails halfway writes nothing.
    std::vector<float> faces(FaceTexels(faceSize) * EnvironmentFaceCount * 4, 0.0f);
    const bool captured = CaptureSkyFaces(
        material, faceSize,
        [&](int32_t face, const ImageReference& image, float channelScale, bool decode) {
            const bool floats = image.format == SkyAmbientProbe::FloatFaceFormat;
            const float e = channelScale * intensity;
            float* out = faces.data() + size_t(face) * FaceTexels(faceSize) * 4;
            // Rows and columns stop at the smaller of the two sizes: a larger image is cropped,
            // and texels beyond a smaller one stay all zero, alpha included.
            for (int32_t row = 0; row < faceSize && row < image.height; ++row) {
                const uint8_t* source = image.data + size_t(row) * size_t(image.rowBytes);
                for (int32_t column = 0; column < faceSize && column < image.width; ++column) {
                    float* texel = out + (size_t(row) * size_t(faceSize) + size_t(column)) * 4;
                    for (int32_t c = 0; c < 3; ++c) {
                        // Alpha comes first in both face formats.
                        float value = 0.0f;
                        if (floats)
                            std::memcpy(&value, source + (size_t(column) * 4 + size_t(c) + 1) * sizeof(float), sizeof value);
                        else
                            value = float(source[size_t(column) * 4 + size_t(c) + 1]);
                        if (decode)
                            texel[c] = GammaToLinear(value * e);
                        else if (floats)
                            texel[c] = GammaToLinear(LinearToGamma(value) * intensity);
                        else
                            texel[c] = value * e;
                    }
                    texel[3] = 1.0f;
                }
            }
        },
        nullptr);
    if (captured)
        std::copy(faces.begin(), faces.end(), buffer);
    return captured;
}

bool FillEnvironment(const EnvironmentAmbient& ambient, int32_t faceSize, float* buffer, SkyboxFaceRenderer renderer)
{
    if (buffer == nullptr || faceSize <= 0)
        return false;
    // A skybox mode without a material ends up flat, because its mode is 0 and not 1.
    if (ambient.mode != 0 || ambient.skyboxMaterial == nullptr) {
        if (ambient.mode == 1)
            FillGradient(ambient, faceSize, buffer);
        else
            FillFlat(ambient, faceSize, buffer);
        return true;
    }
    // A null or failing renderer gives false, with no fallback to the flat colour.
    return renderer != nullptr && renderer(*ambient.skyboxMaterial, faceSize, buffer, ambient.intensity);
}
