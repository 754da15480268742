/*
 * Makes a cleared four-byte texture for showing realtime lighting data, with colour space and
 * filtering picked by kind.
 */
#include "render/lighting/realtime/gi_input_texture.h"

#include <vector>

#include "graphics/texture/texture2d.h"
#include "math/color.h"

namespace {

constexpr int32_t InputTextureFormat = 4;
constexpr int32_t LinearUsageMode = 2;
constexpr int32_t PointFilter = 0;

bool HoldsLinearData(int32_t kind) { return kind == 2 || kind == 3; }
// Kinds outside this list, such as 3, keep the filter mode the texture was created with.
bool IsPointFiltered(int32_t kind) { return kind == 0 || kind == 1 || kind == 2 || kind == 7; }

}  // namespace

Texture2D* CreateGIInputTexture(int32_t width, int32_t height, int32_t kind, const char* name)
{
    if (width <= 0 || height <= 0 || width > Texture2D::MaximumSize || height > Texture2D::MaximumSize)
        return nullptr;
    Texture2D* texture = Texture2D::CreateRuntime(LoadMode::InPlace, MemoryLabel::Label50);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(NativeObject::EngineMadeHideFlags);
    // A texture that cannot be initialised has to be destroyed here, since the caller gets null
    // and could not free it.
    if (!texture->InitTexture(width, height, InputTextureFormat, 0, 1, 1)) {
        NativeObject::Destroy(texture);
        return nullptr;
    }
    texture->SetName(name);
    // For example, kind 2 gets usage mode 2 and sRGB word 0, kind 1 gets 0 and 1.
    texture->SetUsageMode(HoldsLinearData(kind) ? LinearUsageMode : 0);
    texture->SetSRGBWord(HoldsLinearData(kind) ? 0 : 1);
    const std::vector<ColorRGBA32> cleared(size_t(width) * size_t(height), ColorRGBA32{0, 0, 0, 0});
    texture->SetPixels32(0, cleared.data(), int32_t(cleared.size()));
    texture->Apply(false, false);
    if (IsPointFiltered(kind))
        texture->SetFilterMode(PointFilter);
    return texture;
}
