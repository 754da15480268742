// The copy of the eyes for the headset on the OpenGL device (headless Mesa), in the engine started
// as the player starts it: cameras render into one double-wide extra set of 2 x 1512 x 1680 and
// the headset takes a texture per eye, so each frame VREyeTextures::CopyForSubmit copies half by
// half into the two textures of the ring set (on the device, as the textures hold the same
// texels; a blit where they would not), waited for with glFinish. The baseline is a raw
// glCopyImageSubData of the same two regions between the same textures, glFinish. Target: at
// most 1.3x. Beside both, memcpy of the same bytes, to read their bytes per second against.

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <vector>

#include "bench/memcpy_baseline.h"
#include "bench/render/frame/sample_engine.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "modules/vr/vr_eye_textures.h"
#include "render/effects/blit.h"

namespace {

constexpr int32_t EyeWidth = 1512;
constexpr int32_t EyeHeight = 1680;
constexpr int32_t Eyes = 2;
constexpr int64_t BytesPerPixel = 4;  // the default colour format, 8 bits a channel
constexpr int64_t CopiedBytes = int64_t(Eyes) * EyeWidth * EyeHeight * BytesPerPixel;

// The headset's table: one texture per eye at the exact eye size, one set in the ring.
VRDeviceInterface SeparateEyesTable()
{
    VRDeviceInterface table{};
    table.textureLayouts = VR_LAYOUT_SEPARATE;
    table.textureSetCount = 1;
    table.eyeTextureWidth = EyeWidth;
    table.eyeTextureHeight = EyeHeight;
    table.keepExactWidth = 1;
    return table;
}

GLuint NameOf(const RenderTexture* texture)
{
    return texture != nullptr ? GLuint(texture->GetNativeTexturePtr()) : 0;
}

// The middle texel of an eye texture, as RGBA8.
uint32_t MiddleTexel(GLuint texture)
{
    uint32_t texel = 0;
    glGetTextureSubImage(texture, 0, EyeWidth / 2, EyeHeight / 2, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof(texel),
                         &texel);
    return texel;
}

// The eye textures made once per process in the started engine; not ready when the engine did
// not start on OpenGL or its copy material is missing.
struct SubmitScene {
    GraphicsDevice* device = nullptr;
    VREyeTextures textures;
    GLuint extra = 0;
    GLuint left = 0;
    GLuint right = 0;

    SubmitScene()
    {
        device = StartSampleEngineOnce();
        if (device == nullptr || Graphics::GetBlitMaterial() == nullptr)
            return;
        textures.Configure(VR_LAYOUT_DOUBLE_WIDE, false, 1);
        textures.SetSizes(SeparateEyesTable());
        if (!textures.Create(1.0f))
            return;
        textures.SelectSet(0);
        const VRTextureSet* submit = textures.SubmitSet();
        if (!textures.UsesExtraSet() || submit == nullptr)
            return;
        extra = NameOf(textures.ExtraSet().left);
        left = NameOf(submit->left);
        right = NameOf(submit->right);
        copies = glIsTexture(extra) && glIsTexture(left) && glIsTexture(right) && CopyReachesBothEyes();
    }
    bool Ready() const { return copies; }

    // A copy that draws nothing would be timed as a fast one: each half of the picture gets its
    // own colour, and each must arrive in its eye's texture.
    bool CopyReachesBothEyes()
    {
        const uint8_t leftColour[4] = {255, 0, 0, 255};
        const uint8_t rightColour[4] = {0, 0, 255, 255};
        glClearTexSubImage(extra, 0, 0, 0, 0, EyeWidth, EyeHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE, leftColour);
        glClearTexSubImage(extra, 0, EyeWidth, 0, 0, EyeWidth, EyeHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE, rightColour);
        textures.CopyForSubmit();
        glFinish();
        return MiddleTexel(left) == 0xff0000ffu && MiddleTexel(right) == 0xffff0000u;
    }

    bool copies = false;
};

// Never destroyed: the engine it lives in is not shut down before the process exits, and its
// textures must not be released after the device went.
SubmitScene& Scene()
{
    static SubmitScene* scene = new SubmitScene;
    return *scene;
}

void BM_SubmitCopy(benchmark::State& state)
{
    SubmitScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError("no OpenGL engine with its copy material, or the eye textures were not made");
        return;
    }
    for (auto _ : state) {
        scene.textures.CopyForSubmit();
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * CopiedBytes);
}
BENCHMARK(BM_SubmitCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SubmitCopyBaselineGlCopyImage(benchmark::State& state)
{
    SubmitScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError("no OpenGL engine with its copy material, or the eye textures were not made");
        return;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    for (auto _ : state) {
        glCopyImageSubData(scene.extra, GL_TEXTURE_2D, 0, 0, 0, 0, scene.left, GL_TEXTURE_2D, 0, 0, 0, 0, EyeWidth,
                           EyeHeight, 1);
        glCopyImageSubData(scene.extra, GL_TEXTURE_2D, 0, EyeWidth, 0, 0, scene.right, GL_TEXTURE_2D, 0, 0, 0, 0,
                           EyeWidth, EyeHeight, 1);
        glFinish();
    }
    if (glGetError() != GL_NO_ERROR)
        state.SkipWithError("glCopyImageSubData refused the regions");
    state.SetBytesProcessed(int64_t(state.iterations()) * CopiedBytes);
}
BENCHMARK(BM_SubmitCopyBaselineGlCopyImage)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SubmitCopyMemcpyBaseline(benchmark::State& state)
{
    RunMemcpyBaseline(state, std::vector<uint8_t>(size_t(CopiedBytes), 0x40));
}
BENCHMARK(BM_SubmitCopyMemcpyBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
