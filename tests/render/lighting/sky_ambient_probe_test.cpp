// The sky ambient probe: the face projection over images made in the test, and the capture on
// the recording device (pass order, formats, failures, the state put back).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/image/image_reference.h"
#include "math/color_space.h"
#include "math/math_constants.h"
#include "render/lighting/sky_ambient_probe.h"
#include "tests/render/sky/sky_test_support.h"

namespace {

using namespace SkyAmbientProbe;

// Tests the projection of cube faces to spherical harmonics on images with known answers, then the
// whole capture on a device that records its calls. The projection tests need no device: a face of
// one colour used for all six directions is a constant sky, whose coefficients can be worked out
// by hand. The capture tests derive from the sky fixture and read the recorded draws, clears and
// state changes. This edge length is the default for the test images, which are square.
constexpr int32_t Size = 16;

// A face image of one colour in a face format, its storage kept by the test.
struct FaceImage {
    // The image points into this vector, so the vector must be filled to its full size before Init
    // and must not be resized while the image is in use.
    std::vector<uint8_t> bytes;
    ImageReference image;

    FaceImage(TextureFormatCode format, const float (&rgb)[3], int32_t size = Size)
    {
        const int32_t rowBytes = size * int32_t(TextureFormat::BytesPerPixel(format));
        bytes.resize(size_t(rowBytes) * size_t(size));
        for (int32_t texel = 0; texel < size * size; ++texel) {
            if (format == FloatFaceFormat) {
                // Alpha comes first in memory, then red, green and blue. The byte format below has
                // the same order, so both branches describe the same colour.
                const float argb[4] = {1.0f, rgb[0], rgb[1], rgb[2]};
                std::memcpy(bytes.data() + size_t(texel) * sizeof argb, argb, sizeof argb);
            } else {
                for (int32_t channel = 0; channel < 4; ++channel)
                    bytes[size_t(texel) * 4 + size_t(channel)] =
                        channel == 0 ? 255 : uint8_t(std::lround(rgb[channel - 1] * 255.0f));
            }
        }
        image.Init(size, size, rowBytes, format, bytes.data());
    }
};

// The projection adds to its output, so the sum is cleared once before the six faces and not in
// between. The view direction of a face is its negated back vector. One image serves all faces,
// which makes the sky the same in each direction.
SphericalHarmonicsL2 ProjectAllFaces(const ImageReference& image, float scale, bool decode)
{
    SphericalHarmonicsL2 output;
    output.Clear();
    for (const Face& face : Faces)
        ProjectFaceToSH(image, face.right, face.up, -face.back, scale, decode, output);
    return output;
}

// The constant term is compared relative to its size. The other eight per channel should be zero,
// where a relative bound would allow nothing, so they get a fixed one.
void ExpectOnlyConstantTerm(const SphericalHarmonicsL2& probe, const float (&expected)[3], float relative)
{
    for (int32_t channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(probe.Coefficient(channel, 0), expected[channel], std::fabs(expected[channel]) * relative)
            << "channel " << channel;
        for (int32_t k = 1; k < 9; ++k)
            EXPECT_NEAR(probe.Coefficient(channel, k), 0.0f, 1.0e-5f) << "channel " << channel << " coefficient " << k;
    }
}

class SkyAmbientProbeTest : public SkyTest {
protected:
    // The cube faces the capture drew, in order (the cube's face f starts at vertex 6f).
    std::vector<int32_t> DrawnCubeFaces() const
    {
        std::vector<int32_t> faces;
        for (const RecordingGraphicsDevice::BufferDraw& draw : device->bufferDraws)
            faces.push_back(draw.ranges.empty() ? -1 : int32_t(draw.ranges[0].firstVertex / 6));
        return faces;
    }
};

}  // namespace

TEST(SkyAmbientProbeProjection, TheBasisIsTheEnginesOwn)
{
    // The three directions cover a general one, an axis where many terms vanish, and one with
    // negative parts, where a wrong sign in an odd term would show.
    const Vector3f directions[] = {Normalize(Vector3f(1, 2, 3)), {0, 1, 0}, Normalize(Vector3f(-1, 0.5f, -0.25f))};
    for (const Vector3f& d : directions) {
        float basis[9];
        EvaluateSHBasis(d, basis);
        SphericalHarmonicsBasis engine;
        SphericalHarmonicsL2::EvaluateBasis(SphericalHarmonicsDirection{{d.x, d.y, d.z, 0.0f}}, engine);
        for (int32_t k = 0; k < 9; ++k)
            EXPECT_NEAR(basis[k], engine.values[k], 1.0e-5f) << k;
    }
}

TEST(SkyAmbientProbeProjection, AConstantSkyGivesOnlyTheConstantTermInEitherFaceFormat)
{
    const float colour[3] = {0.2f, 0.4f, 0.8f};
    float expected[3];
    // A constant colour integrated over the sphere is the colour times the constant basis value K0
    // times the area 4 pi. The band factor is then applied as the projection does.
    for (int32_t c = 0; c < 3; ++c)
        expected[c] = colour[c] * K0 * BandFactors[0] * 4.0f * Maths::Pi;
    ExpectOnlyConstantTerm(ProjectAllFaces(FaceImage(FloatFaceFormat, colour).image, 1.0f, false), expected, 1.0e-4f);
    // 0.2, 0.4 and 0.8 are whole bytes (51, 102, 204).
    ExpectOnlyConstantTerm(ProjectAllFaces(FaceImage(ByteFaceFormat, colour).image, ByteToUnit, false), expected,
                           1.0e-4f);

    // A unit sky lights a white diffuse surface with 1 whichever way it faces.
    const float white[3] = {1.0f, 1.0f, 1.0f};
    const SphericalHarmonicsL2 probe = ProjectAllFaces(FaceImage(FloatFaceFormat, white).image, 1.0f, false);
    // K0 is applied once in projecting and once in evaluating, and its square times 4 pi is 1, so
    // a sky of 1 comes back as 1.
    EXPECT_NEAR(probe.Coefficient(0, 0) * K0, 1.0f, 1.0e-4f);
}

TEST(SkyAmbientProbeProjection, DecodingKeepsOneAndTakesHalfToLinear)
{
    // One colour tests three points of the curve: 1 and 0 must stay as they are, and only 0.5
    // changes.
    const float half[3] = {1.0f, 0.5f, 0.0f};
    const SphericalHarmonicsL2 probe = ProjectAllFaces(FaceImage(FloatFaceFormat, half).image, 1.0f, true);
    const float unit = K0 * 4.0f * Maths::Pi;
    EXPECT_NEAR(probe.Coefficient(0, 0), unit, unit * 1.0e-4f);
    EXPECT_NEAR(probe.Coefficient(1, 0), GammaToLinear(0.5f) * unit, unit * 1.0e-4f);
    // Pins the helper itself, since the check above uses it on both sides of the comparison. A
    // plain power of 2.2 would give about 0.218 and fail.
    EXPECT_NEAR(GammaToLinear(0.5f), 0.214041f, 1.0e-5f);
    EXPECT_EQ(probe.Coefficient(2, 0), 0.0f);
}

TEST(SkyAmbientProbeProjection, AFaceOfAnotherFormatAddsNothing)
{
    std::vector<uint8_t> bytes(size_t(Size) * Size * 4, 200);
    ImageReference rgba;
    rgba.Init(Size, Size, Size * 4, 4, bytes.data());
    SphericalHarmonicsL2 output;
    output.Clear();
    // One coefficient is set beforehand so that "nothing added" differs from "cleared": it must
    // still be 3 afterwards. The image bytes are nonzero, so a face read by mistake would change
    // the sums.
    output.sh[5] = 3.0f;
    ProjectFaceToSH(rgba, Faces[0].right, Faces[0].up, -Faces[0].back, 1.0f, false, output);
    for (int32_t i = 0; i < 27; ++i)
        EXPECT_EQ(output.sh[i], i == 5 ? 3.0f : 0.0f);
}

TEST(SkyAmbientProbeProjection, TheFacesAreRightHandedAndInThePassOrderOfTheSkyCube)
{
    // The sky cube's faces go +z, -z, +x, -x, +y, -y; capture face k is cube face PassForFace[k].
    const Vector3f cubeNormals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    // The negated back vector is where the capture looks, so it has to equal the normal of the
    // cube face that the pass draws. A wrong entry in PassForFace would put one side of the sky
    // into another direction.
    for (int32_t k = 0; k < 6; ++k) {
        const Face& face = Faces[k];
        EXPECT_EQ(-face.back, cubeNormals[PassForFace[k]]) << k;
        // Right cross up must give back. With one axis flipped the face would be projected
        // mirrored.
        EXPECT_EQ(Cross(face.right, face.up), face.back) << k;
    }
}

TEST_F(SkyAmbientProbeTest, ASixPassSkyDrawsOnePassPerFaceInThePassOrder)
{
    Material* sky = MakeMaterial(6);
    SphericalHarmonicsL2 output;
    ASSERT_TRUE(ComputeSkyAmbientProbe(sky, output));
    // Capture goes +x, -x, +y, -y, +z, -z while the cube stores +z and -z first, so the z faces 0
    // and 1 come last.
    EXPECT_EQ(DrawnCubeFaces(), (std::vector<int32_t>{2, 3, 4, 5, 0, 1}));
    // The null device reads back black.
    for (const float value : output.sh)
        EXPECT_EQ(value, 0.0f);
}

TEST_F(SkyAmbientProbeTest, AnyOtherPassCountDrawsEveryPassForEveryFace)
{
    Material* sky = MakeMaterial(3);
    SphericalHarmonicsL2 output;
    ASSERT_TRUE(ComputeSkyAmbientProbe(sky, output));
    // Three passes for each of six faces make 18 draws. A pass count other than six is not split
    // over the faces, and the sphere is drawn instead of the cube.
    ASSERT_EQ(device->bufferDraws.size(), 18u);
    EXPECT_EQ(device->bufferDraws[0].streams[0].stride, Skybox::SphereVertexStride);
    // One clear per face, not per pass: clearing between passes would wipe what the earlier ones
    // drew.
    EXPECT_EQ(CallsNamed("Clear").size(), 6u);
}

TEST_F(SkyAmbientProbeTest, WithoutAFloatTargetTheBytePathIsUsedAndTheFlagSaysSo)
{
    Material* sky = MakeMaterial(1);
    SphericalHarmonicsL2 output;
    output.Clear();
    // Starts at false, so the first call has to set it, and the second has to write false over the
    // true that is left from the first.
    bool usedFloat = false;
    ASSERT_TRUE(RenderSkyToSH(*sky, 8, output, &usedFloat));
    EXPECT_TRUE(usedFloat);
    // Taking the float format out of the device's capabilities makes the same call fall back to
    // bytes and still succeed.
    GetGraphicsCaps().renderTextures.supportsFormat[FloatTextureFormat] = 0;
    ASSERT_TRUE(RenderSkyToSH(*sky, 8, output, &usedFloat));
    EXPECT_FALSE(usedFloat);
}

TEST_F(SkyAmbientProbeTest, NoMaterialNoReadyDeviceOrNoTargetGiveFalse)
{
    SphericalHarmonicsL2 output;
    // The value 2 is neither a cleared nor a likely computed result, so the checks can tell a
    // cleared output from an untouched one.
    std::fill(std::begin(output.sh), std::end(output.sh), 2.0f);
    // With no material this function fails but still clears the output. RenderSkyToSH, tested
    // next, leaves it alone when it fails, so callers can't treat the two alike.
    EXPECT_FALSE(ComputeSkyAmbientProbe(nullptr, output));
    for (const float value : output.sh)
        EXPECT_EQ(value, 0.0f);

    Material* sky = MakeMaterial(1);
    // The call before set the output to zero, so it is filled again for the untouched check.
    std::fill(std::begin(output.sh), std::end(output.sh), 2.0f);
    device->answers.ready = false;
    EXPECT_FALSE(RenderSkyToSH(*sky, 8, output, nullptr));
    EXPECT_EQ(output.sh[0], 2.0f) << "the output is left as it was";
    EXPECT_TRUE(device->bufferDraws.empty());
    // A failed start must not leave a frame open, or the next user of the device would begin
    // inside it.
    EXPECT_FALSE(device->IsInsideFrame());
    device->answers.ready = true;

    // The device is ready this time but can't make the target, so the failure comes at a later
    // step and must again stop before the first draw.
    device->answers.surfaceCreationFails = true;
    EXPECT_FALSE(RenderSkyToSH(*sky, 8, output, nullptr));
    EXPECT_EQ(output.sh[0], 2.0f);
    EXPECT_TRUE(device->bufferDraws.empty());
    device->answers.surfaceCreationFails = false;
}

TEST_F(SkyAmbientProbeTest, TheRenderStateAndTheCubeFaceSwitchAreRestored)
{
    Material* sky = MakeMaterial(6);
    // Three different matrices, so that restoring one into the place of another would be noticed
    // as well as not restoring it at all.
    Matrix4x4f view, projection, world;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    world.SetTranslate(Vector3f(-4.0f, 0.0f, 0.0f));
    device->SetViewMatrix(view);
    device->SetProjectionMatrix(projection);
    device->SetWorldMatrix(world);
    // Remembers how many calls were recorded so far, so that only the calls of the capture are
    // searched below.
    const size_t before = device->calls.size();
    SphericalHarmonicsL2 output;
    ASSERT_TRUE(ComputeSkyAmbientProbe(sky, output));
    EXPECT_EQ(std::memcmp(&device->GetViewMatrix(), &view, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&device->GetProjectionMatrix(), &projection, sizeof projection), 0);
    EXPECT_EQ(std::memcmp(&device->GetWorldMatrix(), &world, sizeof world), 0);
    // Face rendering is switched on once before the faces and off once after them. Left on, it
    // would affect whatever is drawn next.
    EXPECT_EQ(CallsNamed("SetCubeFaceRendering", before),
              (std::vector<std::string>{"SetCubeFaceRendering(true)", "SetCubeFaceRendering(false)"}));
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    // A single free texture shows both that the six faces shared one target and that it was
    // returned.
    EXPECT_EQ(RenderTexturePool::Get()->FreeCount(), 1u) << "the target went back to the pool";
}
