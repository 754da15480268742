/*
 * Registers the render library's classes, then brings its shared objects up and down.
 * RegisterRenderClasses only makes the types known, and it runs before StartRender. StartRender
 * builds the scene, managers and node pools first, and only then fills the engine's slots, whose
 * hooks look those objects up. StopRender empties the slots before it destroys the objects behind
 * them. Both work on the one camera registry, which they clear but neither create nor destroy.
 */
#include "render/render_classes.h"

#include "graphics/texture/texture_classes.h"
#include "render/effects/blit.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/effects/flare_asset.h"
#include "render/effects/flare_source.h"
#include "render/effects/halo_component.h"
#include "render/camera/camera.h"
#include "render/camera/camera_frame_render.h"
#include "render/camera/camera_registry.h"
#include "render/instanced_mesh_renderer.h"
#include "render/lighting/canvas_draw_node.h"
#include "render/lighting/light.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/light_probe_volume.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/listed_component.h"
#include "render/lighting/realtime/lighting_data_manager.h"
#include "render/lighting/visibility_area.h"
#include "render/lighting/visibility_data.h"
#include "render/lighting/visibility_portal.h"
#include "render/lighting/visibility_settings.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/mesh_draw_node.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "render/polyline_renderer.h"
#include "render/probes/reflection_probe.h"
#include "render/pipeline/projector.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/renderer.h"
#include "render/renderers/sprite.h"
#include "render/renderers/sprite_renderer.h"
#include "render/renderers/trail_renderer.h"
#include "render/render_engine_slots.h"
#include "render/renderers/default_material_data.h"
#include "render/renderers/lod_group_manager.h"
#include "render/renderers/standalone_node_pools.h"
#include "render/pipeline/bounding_sphere_group.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_settings.h"
#include "render/screen/screen_element.h"
#include "render/screen/screen_element_layer.h"
#include "render/screen/textured_screen_element.h"
#include "render/sky/sky_component.h"
#include "render/sky/skybox.h"

void RegisterRenderClasses()
{
    // The graphics library has no start-up slot of its own: its classes (the textures) come
    // in with the render library's, below them.
    RegisterGraphicsClasses();
    // The renderer base goes in ahead of the polyline, mesh, skinned, sprite, billboard and trail
    // renderers below; keep a new renderer class after it.
    Renderer::RegisterClass();
    Camera::RegisterClass();
    PolylineRenderer::RegisterClass();
    MeshHolder::RegisterClass();
    MeshRenderer::RegisterClass();
    SkinnedMeshRenderer::RegisterClass();
    BuiltinShaderSettings::RegisterClass();
    RenderSettings::RegisterClass();
    Light::RegisterClass();
    LightProbeData::RegisterClass();
    LightingSettings::RegisterClass();
    ListedComponent::RegisterClass();
    VisibilityData::RegisterClass();
    VisibilitySettings::RegisterClass();
    VisibilityArea::RegisterClass();
    VisibilityPortal::RegisterClass();
    LightProbeVolume::RegisterClass();
    ScreenElement::RegisterClass();
    ScreenElementLayer::RegisterClass();
    TexturedScreenElement::RegisterClass();
    SkyComponent::RegisterClass();
    Sprite::RegisterClass();
    SpriteRenderer::RegisterClass();
    HaloComponent::RegisterClass();
    HaloLayer::RegisterClass();
    FlareAsset::RegisterClass();
    FlareSource::RegisterClass();
    FlareLayer::RegisterClass();
    ReflectionProbe::RegisterClass();
    BillboardAsset::RegisterClass();
    BillboardRenderer::RegisterClass();
    TrailRenderer::RegisterClass();
    LodGroup::RegisterClass();
    Projector::RegisterClass();
}

void StartRender()
{
    // The registry is used without a null check, so it must exist before the library starts.
    // Clearing it here gives a restarted library no cameras from an earlier run.
    GetCameraRegistry()->Clear();
    InstallCameraRenderSteps();
    RendererScene::Create();
    BoundingSphereGroupRegistry::Create();
    // Before any LOD group registers.
    LodGroupManager::CreateGlobal();
    CreateDefaultMaterialData();
    StandaloneNodePools::Create();
    InstancedMeshRenderer::CreatePool();
    MeshDrawNode::CreatePool();
    CanvasDrawNode::CreatePool();
    // The builder is handed over as a function pointer, which StopRender sets back to null.
    SetProjectorNodeBuilder(&Projector::BuildRenderNode);
    // From here the engine can call into the library. The scene, the LOD manager and the pools
    // already exist, so a hook such as SetLodBias finds its manager instead of dropping the value.
    InstallRenderEngineSlots();
    LightingSettings::RegisterSceneListeners();
    LightingDataManager::Create();
    RegisterBlitMaterials();
}

void StopRender()
{
    // The first steps undo the last ones of StartRender in reverse: blit materials, lighting data
    // manager, scene listeners, then the engine slots.
    UnregisterBlitMaterials();
    LightingDataManager::Destroy();
    LightingSettings::UnregisterSceneListeners();
    ReleaseSkyboxMeshes();
    // This also waits for the screen capture writer and drops a pending capture, while the scene
    // and the pools still exist.
    UninstallRenderEngineSlots();
    // The pooled renderers of immediate draws go back before their pool does.
    GetCameraRegistry()->ClearOneFrameRenderers();
    // From here the objects go in the order they were created, not in reverse. The default
    // material data is the exception: it is released after the pools.
    RendererScene::Destroy();
    BoundingSphereGroupRegistry::Destroy();
    LodGroupManager::DestroyGlobal();
    StandaloneNodePools::Destroy();
    InstancedMeshRenderer::DestroyPool();
    MeshDrawNode::DestroyPool();
    CanvasDrawNode::DestroyPool();
    SetProjectorNodeBuilder(nullptr);
    ReleaseDefaultMaterialData();
    GetCameraRegistry()->Clear();
}
