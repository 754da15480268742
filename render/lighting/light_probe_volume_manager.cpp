/*
 * Keeps the list of volumes and, once per update, runs each through box, grid, textures, sampling
 * and upload before publishing its render data. Each volume stores its own position in the list,
 * which makes removal quick but has to be kept in step whenever an entry moves. A change of the
 * scene's probes just sets dirty flags; the sampling itself waits for the next update.
 */
#include "render/lighting/light_probe_volume_manager.h"

#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "graphics/graphics_caps.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/texture3d.h"
#include "math/aabb.h"
#include "render/lighting/light_probe_volume.h"
#include "render/lighting/lighting_settings.h"

namespace {

LightProbeVolumeManager* manager = nullptr;

}  // namespace

bool IsProbeVolumeSupported()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Either format is enough here, while SampleProbes picks the channel order by format 6 alone.
    return caps.supports3DTextures != 0 && (caps.SupportsTextureFormat(6) || caps.SupportsTextureFormat(20));
}

LightProbeVolumeManager::LightProbeVolumeManager() : volumes(Label68), renderData(Label52) {}

void LightProbeVolumeManager::Create()
{
    if (manager != nullptr)
        return;
    manager = NewLabelled<LightProbeVolumeManager>(LabelCoreRecords);
    GlobalCallbacks::Get().Register<GlobalList::LightProbeDataChanged>(&OnProbesChanged);
}

void LightProbeVolumeManager::Destroy()
{
    if (manager == nullptr)
        return;
    // Unregistered before the manager is deleted, so no event reaches a list that is being torn
    // down.
    GlobalCallbacks::Get().Unregister<GlobalList::LightProbeDataChanged>(&OnProbesChanged);
    // Volumes that outlive the manager keep no index into a list that is gone.
    for (LightProbeVolume* volume : manager->volumes)
        volume->listIndex = -1;
    DeleteLabelled(manager, LabelCoreRecords);
    manager = nullptr;
}

LightProbeVolumeManager* LightProbeVolumeManager::Get() { return manager; }

void LightProbeVolumeManager::OnProbesChanged()
{
    if (manager == nullptr)
        return;
    // Volumes that refresh every frame are resampled without the flag.
    for (LightProbeVolume* volume : manager->volumes)
        if (volume->refreshMode == ProbeVolumeMode::RefreshAutomatic)
            volume->dirty = 1;
}

void LightProbeVolumeManager::Add(LightProbeVolume& volume)
{
    // The index alone is no proof of membership, so the slot has to hold this very volume; then a
    // second Add changes nothing.
    if (volume.listIndex >= 0 && uint32_t(volume.listIndex) < volumes.Size() && volumes[uint32_t(volume.listIndex)] == &volume)
        return;
    if (volumes.PushBack(&volume))
        volume.listIndex = int16_t(volumes.Size() - 1);
}

void LightProbeVolumeManager::Remove(LightProbeVolume& volume)
{
    const int32_t index = volume.listIndex;
    volume.listIndex = -1;
    if (index < 0 || uint32_t(index) >= volumes.Size() || volumes[uint32_t(index)] != &volume)
        return;
    // Removing A from A, B, C puts C in slot 0 with index 0 and leaves C, B. If the volume is
    // itself the last, its index has to stay -1, hence the test before the write.
    LightProbeVolume* last = volumes[volumes.Size() - 1];
    volumes[uint32_t(index)] = last;
    if (last != &volume)
        last->listIndex = int16_t(index);
    volumes.Resize(volumes.Size() - 1);
}

ProbeVolumeRenderData LightProbeVolumeManager::EmptyRenderData()
{
    ProbeVolumeRenderData data;
    data.textureId = BuiltinTextures::GetDefaultIdForDimension(TextureDimension::Tex3D);
    data.extents = Maths::InfinityVector;
    data.worldToVolume.SetIdentity();
    return data;
}

ProbeVolumeRenderData LightProbeVolumeManager::RenderDataOf(LightProbeVolume& volume)
{
    Texture3D* texture = volume.GetCurrentTexture();
    if (texture == nullptr)
        return EmptyRenderData();
    ProbeVolumeRenderData data;
    data.textureId = texture->GetUnscaledTextureId();
    // The texture is four blocks wide, so a grid of 8 along x gives 1/32.
    data.texelWidth = 1.0f / float(texture->GetDataWidth());
    const AABB box = volume.GetSamplingBox();
    data.center = box.center;
    data.extents = box.extents;
    volume.GetWorldToVolume(data.worldToVolume);
    data.localSpace = volume.boundingMode != ProbeVolumeMode::BoundsWorld ? 1 : 0;
    return data;
}

void LightProbeVolumeManager::Update()
{
    if (volumes.Size() == 0)
        return;
    renderData.Resize(0);
    const LightingSettings* settings = LightingSettings::Get();
    // Worked out once for all volumes. While it is 0 the boxes and grids are still updated and
    // dirty flags stay set, so sampling catches up once support is there.
    supported = settings != nullptr && settings->HasLightProbes() && IsProbeVolumeSupported() ? 1 : 0;
    for (uint32_t index = 0; index < volumes.Size(); ++index) {
        LightProbeVolume& volume = *volumes[index];
        volume.listIndex = int16_t(index);
        volume.UpdateBounds();
        volume.ComputeResolution();
        if (supported != 0 && (volume.refreshMode == ProbeVolumeMode::RefreshEveryFrame || volume.dirty != 0)) {
            // The textures have to fit the new grid before sampling writes into them, and the
            // upload comes last because SampleProbes fills just the texture's data buffer.
            volume.EnsureTextures();
            volume.SampleProbes();
            if (Texture3D* texture = volume.GetCurrentTexture())
                texture->UploadTexture();
            volume.dirty = 0;
        }
        renderData.PushBack(RenderDataOf(volume));
    }
}
