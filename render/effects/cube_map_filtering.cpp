/*
 * Renders into the faces of a cube render texture by drawing, for each face and mip level, a unit
 * quad whose corners carry the directions the face covers. FilterCubeFaces and ConvolveCubeMapMips
 * set up the matrices, a CubePassBinding and a running depth, then draw through DrawFaces and
 * DrawCubeFaceQuad. Parameters travel in the materials, so they must be set before the draw that
 * reads them. The convolution alternates between two cubes, reading one level to write the next,
 * and then gathers the chain in the first.
 */
#include "render/effects/cube_map_filtering.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "graphics/device_matrix_scope.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/texture.h"
#include "render/effects/named_builtin_material.h"
#include "objects/native_object.h"

using namespace CubeMapFiltering;

// Directions, not positions: a row keeps one component fixed (x = 1 in the first) while the other
// two reach -1 and 1, so interpolation sweeps the whole face. The row number is also the face
// index given to SetActive and the bit number in the face masks, so the order of the rows must
// match both.
const Vector3f CubeFaceCorners[FaceCount][4] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},      // +X
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},  // -X
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},      // +Y
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},  // -Y
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},      // +Z
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},  // -Z
};

namespace {

// Topology and channels of the quad: position and the first texture coordinate.
constexpr int32_t QuadTopology = 2;
constexpr uint32_t QuadChannelMask = (1u << 0) | (1u << 3);
constexpr uint32_t ClearColorDepthStencil = 7;
// Faces are drawn in ascending order, so this one ends a level. Only a call whose mask has this
// bit can report a finished chain.
constexpr uint32_t LastFaceBit = 1u << (FaceCount - 1);

NamedBuiltinMaterial blendMaterial{BlendShaderName};
NamedBuiltinMaterial convolutionMaterial{ConvolutionShaderName};
NamedBuiltinMaterial copyMaterial{CopyShaderName};

ShaderPropertyId PropertyId(const char* name) { return ShaderPropertyNameToID(name); }

// The quad's points run from 0 to 1, so with this projection it fills the target at any level
// size.
void SetUnitOrthoProjection(GraphicsDevice& device)
{
    const Matrix4x4f identity;
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, OrthoNear, OrthoFar);
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(projection);
}

// Levels are drawn one by one only when the texture has them and does not generate them itself.
bool HasMipChain(const RenderTexture& target) { return target.mipMap != 0 && target.autoGenerateMips == 0; }

// A draw of every face in the mask at one level of target; depth moves a step per face.
void DrawFaces(CubePassBinding& binding, RenderTexture& target, int32_t level, uint32_t faceMask, float& depth)
{
    // The depth is the caller's and carries on from level to level, so no two draws of a run share
    // one. A face left out of the mask uses no step: mask 5 draws faces 0 and 2 and moves the
    // depth twice.
    for (int32_t face = 0; face < FaceCount; ++face) {
        if ((faceMask & (1u << face)) == 0)
            continue;
        DrawCubeFaceQuad(*binding.device, binding, target, level, face, depth);
        depth -= DepthStep;
    }
}

// Level m of source into level m of destination, through the copy material.
void CopyLevel(CubePassBinding& binding, Material& copy, Texture& source, RenderTexture& destination, int32_t level,
               float sourceLevel, uint32_t faceMask, float& depth)
{
    // The material goes in first, because SetSourceTexture writes to whichever material the
    // binding holds.
    CubePassBinding::SetMaterial(binding, &copy);
    CubePassBinding::SetSourceTexture(binding, SourceCubeName, &source);
    copy.SetFloat(PropertyId(MipLevelName), sourceLevel);
    DrawFaces(binding, destination, level, faceMask, depth);
}

// The mip level the resolve reads for a level of roughness w of a cube of the width.
float ResolveSourceLevel(float w, int32_t width, int32_t half)
{
    // The level one texel wide takes the last mip whatever its roughness.
    if (half == 1)
        return float(ResolveLastMip);
    const float p = std::pow(w, ResolveExponent) * 2.0f * float(width);
    // At p = 1 the formula below gives -1 as well, so the result does not jump here.
    if (p < 1.0f)
        return -1.0f;
    // The largest k up to the last mip with 2^(k+1) <= p; p >= 1 makes it at least -1.
    int32_t k = -1;
    while (k < ResolveLastMip && std::ldexp(1.0f, k + 2) <= p)
        ++k;
    const float base = std::ldexp(1.0f, k + 1);
    // Linear between powers of two: p = 12 gives k = 2 and base = 8 (if the last mip allows it),
    // so the level is 2 + 4 / 8 = 2.5.
    return float(k) + (p - base) / base;
}

}  // namespace

// ---- Binding ---------------------------------------------------------------------------------

void CubePassBinding::Construct(CubePassBinding& binding)
{
    // Takes the calling thread's device without testing it. DrawFaces dereferences it, so callers
    // check for a device first.
    binding.material = nullptr;
    binding.word = 0;
    binding.device = GetThreadGraphicsDevice();
}

void CubePassBinding::SetMaterial(CubePassBinding& binding, Material* material)
{
    if (binding.material != material)
        binding.material = material;
}

void CubePassBinding::SetSourceTexture(CubePassBinding& binding, const char* property, Texture* texture)
{
    if (binding.material != nullptr)
        binding.material->SetTexture(PropertyId(property), texture);
}

void DrawCubeFaceQuad(GraphicsDevice& device, CubePassBinding& binding, RenderTexture& target, int32_t mipLevel,
                      int32_t face, float depth)
{
    // Comes first because the clear and the quad both act on the active target. The face also
    // indexes CubeFaceCorners, so it must lie below FaceCount.
    RenderTexture::SetActive(&target, mipLevel, face, 0, 0);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.renderTextures.needsQuadClear != 0 || caps.needsFullClear != 0) {
        const ColorRGBAf clearColor{1, 0, 0, 0};
        device.Clear(ClearColorDepthStencil, &clearColor, 1.0f, 0);
    }
    if (binding.material == nullptr)
        return;
    Shader* shader = binding.material->GetShader();
    // The acquired data is held across the draw and released on each way out from here, including
    // the one where only the shader is missing.
    MaterialSharedData* data = binding.material->AcquireSharedData();
    if (data == nullptr || shader == nullptr) {
        if (data != nullptr)
            data->Release();
        return;
    }
    ShaderPassBoundState bound;
    if (ShaderParameters::BindDrawPass(device, *shader, 0, data->parameterState, &data->sheet,
                                       GlobalShaderProperties::Get(), nullptr, bound) != nullptr) {
        // Quad points (0, 0), (0, 1), (1, 1), (1, 0) carry corners 0, 3, 2, 1.
        static constexpr float Points[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        // For face 0, point (0, 0) gets direction (1, 1, 1) and point (0, 1) gets (1, -1, 1), so y
        // falls as the point's second coordinate grows.
        static constexpr int32_t Corners[4] = {0, 3, 2, 1};
        device.ImmediateBegin(QuadTopology, QuadChannelMask);
        for (int32_t i = 0; i < 4; ++i) {
            const Vector3f& direction = CubeFaceCorners[face][Corners[i]];
            // The coordinate applies to the vertex that follows, so it has to be set first.
            device.ImmediateTexCoordAll(direction.x, direction.y, direction.z);
            device.ImmediateVertex(Points[i][0], Points[i][1], depth);
        }
        device.ImmediateEnd();
    }
    data->Release();
}

// ---- Face filter and blend -------------------------------------------------------------------

bool FilterCubeFaces(Material& material, uint32_t faceMask, RenderTexture& target)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return false;
    {
        DeviceMatrixScope matrices(*device);
        SetUnitOrthoProjection(*device);
        device->SetSRGBWrite(target.sRGBWanted != 0);
        CubePassBinding binding;
        CubePassBinding::Construct(binding);
        CubePassBinding::SetMaterial(binding, &material);
        const bool chain = HasMipChain(target);
        float depth = StartDepth;
        // A chain of width 8 is drawn at sizes 8, 4, 2 and 1, as levels 0 to 3; without a chain
        // the loop stops after level 0.
        for (int32_t level = 0, size = target.width; size > 0; ++level, size /= 2) {
            material.SetFloat(PropertyId(MipLevelName), float(level));
            DrawFaces(binding, target, level, faceMask, depth);
            if (!chain)
                break;
        }
        // Leaves no face of the cube bound as the target once the drawing is over.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }
    return false;
}

bool BlendCubeMaps(Texture* a, Texture* b, float factor, RenderTexture& target)
{
    Material* material = blendMaterial.Get();
    if (material == nullptr)
        return false;
    // The inputs are stored in the shared blend material, so they are set anew on each call,
    // before the faces are drawn.
    material->SetTexture(PropertyId(BlendTextureAName), a);
    material->SetTexture(PropertyId(BlendTextureBName), b);
    // Written so that NaN becomes 0.
    material->SetFloat(PropertyId(BlendFactorName), factor > 0.0f ? std::min(factor, 1.0f) : 0.0f);
    FilterCubeFaces(*material, AllFaces, target);
    return true;
}

// ---- Convolution -----------------------------------------------------------------------------

int32_t ConvolveCubeMapMips(RenderTexture* t0, RenderTexture* t1, bool keepSecondChain, uint32_t faceMask,
                            int32_t firstLevel, int32_t lastLevel, bool resolve)
{
    if (t0 == nullptr || t1 == nullptr)
        return 0;
    Material* copy = copyMaterial.Get();
    Material* convolution = convolutionMaterial.Get();
    if (copy == nullptr || convolution == nullptr)
        return -1;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return 0;
    // The probe manager's last level -1 means "through the last level"; taken literally it
    // would skip every level and never resolve.
    const int32_t s = firstLevel;
    const int32_t e = lastLevel < 0 ? INT32_MAX : lastLevel;
    const bool separate = t1 != t0;

    // Point filtering keeps the convolution's reads unblended. The returns above come before this,
    // so they leave both filters as they were.
    t0->SetFilterMode(FilterPoint);
    t1->SetFilterMode(FilterPoint);
    // Only a frame begun here is ended here; a caller already inside one keeps it open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrameRendering();
    int32_t result = 0;
    {
        DeviceMatrixScope matrices(*device);
        SetUnitOrthoProjection(*device);
        device->SetSRGBWrite(t1->sRGBWanted != 0);
        CubePassBinding binding;
        CubePassBinding::Construct(binding);
        float depth = StartDepth;

        bool reachedOne = false;
        float texel = 0.0f;
        // Level 1 is half as wide as the cube. A width of 1 or 0 gives half = 0, which skips the
        // division and the loop.
        int32_t half = t0->width / 2;
        if (half > 0)
            texel = 1.0f / float(half);
        for (int32_t m = 1; half > 0; ++m, half /= 2, texel *= TexelGrowth) {
            // Skipped levels leave reachedOne false, so a call that stops early never resolves.
            // For width 128, levels 1 to 3 can be done in one call and 4 to 7 in the next.
            if (m > e)
                continue;
            if (m < s) {
                // An even first level reads its source from t1, but an earlier call gathered the
                // odd levels in t0. Starting at 4, level 3 is first copied from t0 to t1, unless
                // the caller says that t1 still holds it.
                if (m == s - 1 && separate && (m & 1) != 0 && !keepSecondChain)
                    CopyLevel(binding, *copy, *t0, *t1, m, float(m), faceMask, depth);
            } else {
                CubePassBinding::SetMaterial(binding, convolution);
                convolution->SetFloat(PropertyId(TexelSizeName), texel);
                convolution->SetFloat(PropertyId(ConstantOneName), 1.0f);
                convolution->SetFloat(PropertyId(FilterConstantName), FilterConstant);
                convolution->SetFloat(PropertyId(MipLevelName), float(m - 1));
                // Level 3 reads level 2 of t0 and writes t1; level 4 reads level 3 of t1 and
                // writes t0. With two cubes, no draw reads the texture it writes.
                const bool odd = (m & 1) != 0;
                CubePassBinding::SetSourceTexture(binding, SourceCubeName, odd ? t0 : t1);
                DrawFaces(binding, odd ? *t1 : *t0, m, faceMask, depth);
            }
            reachedOne = half == 1;
        }

        if (reachedOne && resolve) {
            // Completes t1 before it serves as the source: with s = 4 it receives levels 0 to 3
            // and the even ones from 4 up, and its odd levels from 5 up are already there.
            for (int32_t m = 0, size = t0->width; size > 0; ++m, size /= 2)
                if (separate && (m < s || (m & 1) == 0))
                    CopyLevel(binding, *copy, *t0, *t1, m, float(m), faceMask, depth);
            // The resolve reads fractional levels, which need blending between neighbouring mips.
            t1->SetFilterMode(FilterTrilinear);
            float w = ResolveStart;
            half = t0->width / 2;
            // Rewrites t0 from level 1 down to the smallest; level 0 keeps its picture.
            for (int32_t m = 1; half > 0; ++m, half /= 2, w += ResolveStep)
                CopyLevel(binding, *copy, *t1, *t0, m, ResolveSourceLevel(w, t0->width, half), faceMask, depth);
            result = (faceMask & LastFaceBit) != 0 ? 1 : 0;
        } else if (separate) {
            half = t0->width / 2;
            // Even levels were written to t0 directly, so only odd ones are copied back. Two
            // levels per step quarter the size: width 128 gives 64, 16, 4 and 1 for levels 1, 3, 5
            // and 7.
            for (int32_t m = 1; half > 0; m += 2, half /= 4) {
                if (m < s || m > e)
                    continue;
                CopyLevel(binding, *copy, *t1, *t0, m, float(m), faceMask, depth);
                result = half == 1 && (faceMask & LastFaceBit) != 0 ? 1 : 0;
            }
        }
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }
    // Until the chain is reported finished, t0 stays point filtered for the calls that continue
    // it.
    if (result == 1)
        t0->SetFilterMode(FilterTrilinear);
    if (beganFrame)
        device->PresentFrame();
    return result;
}
