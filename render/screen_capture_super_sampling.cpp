/*
 * Makes one full-screen render stand for a sub-sample of each pixel by shifting the camera
 * projections a fraction of a pixel per tile. A session's constructor records cameras, anisotropic
 * limits and mip biases and changes the last two; ApplyTile then sets the projections before each
 * render, and the destructor puts things back. ApplyTile starts from the recorded projection, so
 * offsets of successive tiles do not add up. Cameras and biased textures are held by instance id
 * and looked up again at each use, so one destroyed during the session is skipped.
 */
#include "render/screen_capture_super_sampling.h"

#include <cmath>

#include "core/containers/dynamic_array.h"
#include "graphics/texture/texture.h"
#include "objects/instance_id_map.h"
#include "objects/object_ref.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"

namespace {

// Indices into a column-major matrix. Elements 8 and 9 multiply view z, which the perspective
// divide by -z turns into a constant screen shift of the opposite sign; 12 and 13 are plain
// translations. That is why the offset is added to one pair and subtracted from the other: both
// move the picture the same way.
constexpr int PerspectiveOffsetX = 8;
constexpr int PerspectiveOffsetY = 9;
constexpr int OrthographicOffsetX = 12;
constexpr int OrthographicOffsetY = 13;

// Null when the id no longer names an object or names one of another type, so the cast is reached
// only for a camera.
Camera* CameraById(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(Camera::typeRecord) ? static_cast<Camera*>(object) : nullptr;
}

Texture* TextureById(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(Texture::typeRecord) ? static_cast<Texture*>(object) : nullptr;
}

}  // namespace

float SuperSampleMipBiasOffset(int32_t factor)
{
    // Factor 4 gives -2, two mip levels sharper; factor 1 or less gives 0, which also keeps the
    // logarithm away from zero and negative values.
    return factor > 1 ? -std::log2(float(factor)) : 0.0f;
}

// The size tests are written as negated comparisons so that a NaN width or height is refused along
// with zero and negative ones.
bool OffsetTileProjection(const Matrix4x4f& projection, bool orthographic, float pixelWidth, float pixelHeight,
                          int32_t row, int32_t column, int32_t factor, Matrix4x4f& out)
{
    // A camera without pixels would divide by zero: its projection is left alone.
    if (!(pixelWidth > 0.0f) || !(pixelHeight > 0.0f) || factor <= 0)
        return false;
    const double c = SuperSampleCentring;
    const double n = factor;
    // Clip space is 2 units wide, so a pixel is 2 / W, and dividing by c * W with c = 0.5 gives
    // that scale. With n = 2 and W = 100, column 0 gives (0 - 0.5) / 50 = -0.01, half a pixel, and
    // column 1 gives 0.
    const float dx = float((double(column) / n - c) / (c * pixelWidth));
    const float dy = float((double(row) / n - c) / (c * pixelHeight));
    out = projection;
    if (orthographic) {
        out.data[OrthographicOffsetX] -= dx;
        out.data[OrthographicOffsetY] -= dy;
    } else {
        out.data[PerspectiveOffsetX] += dx;
        out.data[PerspectiveOffsetY] += dy;
    }
    return true;
}

SuperSampleSession::SuperSampleSession(int32_t factorValue) : factor(factorValue)
{
    if (CameraRegistry* registry = GetCameraRegistry()) {
        for (const std::vector<int32_t>* list : {&registry->GetOnscreenCameras(), &registry->GetOffscreenCameras()}) {
            for (const int32_t id : *list) {
                if (Camera* camera = CameraById(id))
                    cameras.push_back({id, camera->GetNormalizedViewportRect(), camera->GetProjectionMatrix()});
            }
        }
    }
    Texture::GetAnisotropicLimits(savedAnisoMinimum, savedAnisoMaximum);
    // One walk of the objects finds the textures for both the limits and the biases.
    if (const InstanceIdMap* map = InstanceIdMap::Get()) {
        InstanceIdMap::FindObjectsOfType(Texture::typeRecord, textures, false);
        // Size and erase count are both kept: one object destroyed and another created leaves the
        // size equal, but the erase count has moved.
        objectCount = map->Size();
        objectErasures = map->EraseCount();
    }
    Texture::SetAnisotropicLimitsOn(SuperSampleAnisoLimit, SuperSampleAnisoLimit, textures);
    const float offset = SuperSampleMipBiasOffset(factor);
    for (NativeObject* object : textures) {
        Texture& texture = static_cast<Texture&>(*object);
        if (!texture.HasMipMap() || texture.GetSettings().filterMode != TextureSettings::FilterTrilinear)
            continue;
        const float bias = texture.GetSettings().mipMapBias;
        // The old bias is recorded before the change, since the restore writes it back as it was
        // instead of subtracting the offset.
        biases.push_back({texture.GetInstanceId(), bias});
        texture.SetMipMapBias(bias + offset);
    }
}

SuperSampleSession::~SuperSampleSession()
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    // The texture list holds raw pointers, usable only while no object has come or gone. Otherwise
    // the limits are set without the list, which could hold destroyed textures or lack new ones.
    if (map != nullptr && map->Size() == objectCount && map->EraseCount() == objectErasures)
        Texture::SetAnisotropicLimitsOn(savedAnisoMinimum, savedAnisoMaximum, textures);
    else
        Texture::SetAnisotropicLimits(savedAnisoMinimum, savedAnisoMaximum);
    for (const RecordedBias& recorded : biases) {
        if (Texture* texture = TextureById(recorded.instanceId))
            texture->SetMipMapBias(recorded.bias);
    }
    for (const RecordedCamera& recorded : cameras) {
        if (Camera* camera = CameraById(recorded.instanceId)) {
            camera->SetNormalizedViewportRect(recorded.viewport);
            camera->ResetProjectionMatrix();
        }
    }
}

void SuperSampleSession::ApplyTile(int32_t row, int32_t column)
{
    for (const RecordedCamera& recorded : cameras) {
        Camera* camera = CameraById(recorded.instanceId);
        if (camera == nullptr)
            continue;
        // The pixel size is read anew for each tile, while the projection comes from the record.
        // When the offset is refused, the camera keeps the projection it has.
        Rectf pixels;
        camera->GetPixelRect(pixels);
        Matrix4x4f projection;
        if (OffsetTileProjection(recorded.projection, camera->GetOrthographic(), pixels.width, pixels.height, row,
                                 column, factor, projection))
            camera->SetProjectionMatrix(projection);
    }
}
