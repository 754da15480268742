#include "render/renderers/render_class_transfers.h"

#include "graphics/texture/texture_classes.h"
#include "objects/entity.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/effects/flare_asset.h"
#include "render/effects/flare_source.h"
#include "render/effects/halo_component.h"
#include "render/camera/camera.h"
#include "render/lighting/light.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/light_probe_volume.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/visibility_area.h"
#include "render/lighting/visibility_data.h"
#include "render/lighting/visibility_portal.h"
#include "render/lighting/visibility_settings.h"
#include "render/polyline_renderer.h"
#include "render/render_settings.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/renderer.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "render/renderers/sprite.h"
#include "render/renderers/sprite_renderer.h"
#include "render/renderers/trail_renderer.h"
#include "render/probes/reflection_probe.h"
#include "render/pipeline/projector.h"
#include "render/renderers/lod_group.h"
#include "render/screen/screen_element_layer.h"
#include "render/screen/textured_screen_element.h"
#include "render/sky/sky_component.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void RegisterRenderClassTransfers()
{
    RegisterGraphicsClassTransfers();
    ClassTransferTable::Register(Renderer::typeRecord, ClassTransferRoutines<Renderer>::routines);
    ClassTransferTable::Register(Camera::typeRecord, ClassTransferRoutines<Camera>::routines);
    ClassTransferTable::Register(PolylineRenderer::typeRecord, ClassTransferRoutines<PolylineRenderer>::routines);
    ClassTransferTable::Register(MeshHolder::typeRecord, ClassTransferRoutines<MeshHolder>::routines);
    ClassTransferTable::Register(MeshRenderer::typeRecord, ClassTransferRoutines<MeshRenderer>::routines);
    ClassTransferTable::Register(SkinnedMeshRenderer::typeRecord, ClassTransferRoutines<SkinnedMeshRenderer>::routines);
    ClassTransferTable::Register(BuiltinShaderSettings::typeRecord,
                                 ClassTransferRoutines<BuiltinShaderSettings>::routines);
    ClassTransferTable::Register(Light::typeRecord, ClassTransferRoutines<Light>::routines);
    ClassTransferTable::Register(LightProbeData::typeRecord, ClassTransferRoutines<LightProbeData>::routines);
    ClassTransferTable::Register(LightingSettings::typeRecord, ClassTransferRoutines<LightingSettings>::routines);
    ClassTransferTable::Register(RenderSettings::typeRecord, ClassTransferRoutines<RenderSettings>::routines);
    ClassTransferTable::Register(VisibilityData::typeRecord, ClassTransferRoutines<VisibilityData>::routines);
    ClassTransferTable::Register(VisibilitySettings::typeRecord, ClassTransferRoutines<VisibilitySettings>::routines);
    ClassTransferTable::Register(VisibilityArea::typeRecord, ClassTransferRoutines<VisibilityArea>::routines);
    ClassTransferTable::Register(VisibilityPortal::typeRecord, ClassTransferRoutines<VisibilityPortal>::routines);
    ClassTransferTable::Register(LightProbeVolume::typeRecord, ClassTransferRoutines<LightProbeVolume>::routines);
    ClassTransferTable::Register(SkyComponent::typeRecord, ClassTransferRoutines<SkyComponent>::routines);
    ClassTransferTable::Register(FlareAsset::typeRecord, ClassTransferRoutines<FlareAsset>::routines);
    ClassTransferTable::Register(FlareSource::typeRecord, ClassTransferRoutines<FlareSource>::routines);
    ClassTransferTable::Register(FlareLayer::typeRecord, ClassTransferRoutines<FlareLayer>::routines);
    ClassTransferTable::Register(HaloComponent::typeRecord, ClassTransferRoutines<HaloComponent>::routines);
    ClassTransferTable::Register(HaloLayer::typeRecord, ClassTransferRoutines<HaloLayer>::routines);
    ClassTransferTable::Register(Sprite::typeRecord, ClassTransferRoutines<Sprite>::routines);
    ClassTransferTable::Register(SpriteRenderer::typeRecord, ClassTransferRoutines<SpriteRenderer>::routines);
    ClassTransferTable::Register(ScreenElementLayer::typeRecord, ClassTransferRoutines<ScreenElementLayer>::routines);
    ClassTransferTable::Register(TexturedScreenElement::typeRecord,
                                 ClassTransferRoutines<TexturedScreenElement>::routines);
    ClassTransferTable::Register(ReflectionProbe::typeRecord, ClassTransferRoutines<ReflectionProbe>::routines);
    ClassTransferTable::Register(BillboardAsset::typeRecord, ClassTransferRoutines<BillboardAsset>::routines);
    ClassTransferTable::Register(BillboardRenderer::typeRecord, ClassTransferRoutines<BillboardRenderer>::routines);
    ClassTransferTable::Register(TrailRenderer::typeRecord, ClassTransferRoutines<TrailRenderer>::routines);
    ClassTransferTable::Register(LodGroup::typeRecord, ClassTransferRoutines<LodGroup>::routines);
    ClassTransferTable::Register(Projector::typeRecord, ClassTransferRoutines<Projector>::routines);
}
