#pragma once
// The render library's native calls for scripts: the light component, the render settings (slot
// 25) and the lighting settings (slot 26) of the scene, the light probe asset, the probe volume
// queries, the light probe volume component, the visibility groups, the built-in shader
// settings, the renderers' shared settings, the mesh holders, the skinned mesh renderers, the
// built-in primitive entities, the level-of-detail groups, the sprites and their renderers, the
// line and trail renderers, the screen elements, the reflection probes, the projectors, the
// visibility areas and portals, the layout rectangles, the flare sources,
// the cameras, the geometry helpers, the renderer-side graphics calls and the command buffers.
// Each entry is a thin thunk: it checks its plain arguments first (a bad value is refused even
// on a destroyed receiver), then its receiver (the null-reference exception without a message
// for a null wrapper or a destroyed object), converts the arguments and calls one native
// operation; nothing changes before every check has passed.
//
// These tables form a library above the render library, and the program's shell puts
// RegisterAll on the modules' native-binding list at each start.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/containers/core_string.h"
#include "scripting/core_binding_registration.h"

class Entity;
class ScriptRecordLayout;

namespace RenderBindings {

constexpr const char* Namespace = "Engine.Core";

// Each table, its end mark included.
// Engine.Core.Light.
std::span<const NativeCallBinding> LightEntries();
// Engine.Core.LightingSettings (static), Engine.Core.LightProbes and Engine.Core.ProbeVolumes.
std::span<const NativeCallBinding> LightingSettingsEntries();
// Engine.Core.LightProbeVolume.
std::span<const NativeCallBinding> LightProbeVolumeEntries();
// Engine.Core.VisibilityGroup: the script side of the bounding sphere groups.
std::span<const NativeCallBinding> VisibilityGroupEntries();
// Engine.Core.BuiltinShaderSettings (static): the built-in shader types' modes and custom
// shaders.
std::span<const NativeCallBinding> BuiltinShaderSettingsEntries();
// Engine.Core.MeshHolder and the extra-streams mesh of Engine.Core.MeshRenderer.
std::span<const NativeCallBinding> MeshHolderEntries();
// Engine.Core.SkinnedMeshRenderer.
std::span<const NativeCallBinding> SkinnedMeshRendererEntries();
// Engine.Core.Renderer: enabled, materials, shadow, motion-vector and probe modes, lightmaps,
// sorting and the property block.
std::span<const NativeCallBinding> RendererEntries();
// Engine.Core.Renderer: the static batch, the placing matrices, the bounds and the probe
// references.
std::span<const NativeCallBinding> RendererPlacementEntries();
// Engine.Core.LODGroup: the levels of detail and the global cross-fade time. The first call
// also puts the level struct's layout check on the class caches' build list.
std::span<const NativeCallBinding> LodGroupEntries();
// Engine.Core.EntityLookup::CreatePrimitive, which needs the render classes.
std::span<const NativeCallBinding> PrimitiveEntries();
// Engine.Core.BillboardAsset (the card assets) and the asset of Engine.Core.BillboardRenderer.
std::span<const NativeCallBinding> CardAssetEntries();
// Engine.Core.RenderSettings (static): the render settings of the scene (slot 25).
std::span<const NativeCallBinding> RenderSettingsEntries();
// Engine.Core.ApplicationInfo::CaptureScreen, which needs the screen capture.
std::span<const NativeCallBinding> ScreenCaptureEntries();
// Engine.Core.RealtimeGI (static): the realtime lighting settings' two script values and the
// lighting data manager.
std::span<const NativeCallBinding> RealtimeGIEntries();
// Engine.Core.RealtimeGIDebugView (static): the realtime lighting debug view.
std::span<const NativeCallBinding> GIDebugViewEntries();
// Engine.Core.SystemInfo's render feature answers, which need the render pipeline.
std::span<const NativeCallBinding> SystemInfoEntries();
// Engine.Core.Sprite: sprites made from a texture's region, their rectangles and geometry.
std::span<const NativeCallBinding> SpriteEntries();
// Engine.Core.SpriteRenderer: the sprite, colour, flips and bounds.
std::span<const NativeCallBinding> SpriteRendererEntries();
// Engine.Core.PolylineRenderer: the shared line settings, positions and the world-space flag.
std::span<const NativeCallBinding> PointLineRendererEntries();
// Engine.Core.TrailRenderer: the shared line settings, point life and spacing, clearing.
std::span<const NativeCallBinding> MotionTrailRendererEntries();
// Engine.Core.ScreenElement, TexturedScreenElement and ScreenElementLayer, and the offsets of
// Engine.Core.EdgeInsets.
std::span<const NativeCallBinding> ScreenElementEntries();
// Engine.Core.ReflectionProbe: capture settings, mode, textures and renders by id.
std::span<const NativeCallBinding> ReflectionProbeEntries();
// Engine.Core.Projector, SkyComponent, VisibilityArea and VisibilityPortal, and EngineObject's
// instance-id lookup.
std::span<const NativeCallBinding> ProjectorEntries();
// The texture draw record Engine.Core.Graphics.DrawTexture passes, against its script struct;
// RegisterAll enrols it with the class caches.
ScriptRecordLayout& TextureDrawRecordLayout();
// Engine.Core.AnchoredTransform's layout rectangle and the reflection probes' resolution bounds.
std::span<const NativeCallBinding> LayoutRectEntries();
// Engine.Core.LensFlare: the flare source component's asset, colour, brightness and fade speed.
std::span<const NativeCallBinding> FlareSourceEntries();
// Engine.Core.Camera: projection, viewport, target, masks, clear settings, matrices and the
// static camera lookups.
std::span<const NativeCallBinding> CameraEntries();
// Engine.Core.Camera: per-eye matrices, stereo and display settings, flags, copying and the
// configuration warnings.
std::span<const NativeCallBinding> CameraStereoEntries();
// Engine.Core.Camera: conversions, frustum corners, the oblique projection and renders on request.
std::span<const NativeCallBinding> CameraRenderEntries();
// Engine.Core.Camera: command buffers by camera event, ray queries through the physics slots and
// the list of every camera.
std::span<const NativeCallBinding> CameraQueryEntries();
// Engine.Core.GeometryUtility (static): frustum planes, the plane-set box test and point bounds.
std::span<const NativeCallBinding> GeometryEntries();
// Engine.Core.Graphics (static): meshes drawn at once and instanced, blits, the camera sky and
// command buffer execution.
std::span<const NativeCallBinding> GraphicsDrawEntries();
// Engine.Core.CommandBuffer: construction, release, name, size and every recording call.
std::span<const NativeCallBinding> CommandBufferEntries();

// Where a script's screen capture may be written: a relative path of plain names inside the
// persistent data folder, an absolute path inside the data or persistent data folder; empty
// for any other path.
CoreString ScreenCapturePath(std::string_view path);

// One of the six built-in primitive entities (kinds 0 to 5: sphere, capsule, cylinder, cube,
// plane, quad); null for another kind or when the entity cannot be made.
Entity* CreatePrimitive(int32_t kind);

// The tables in the registration file's order; answers how many entries were registered.
uint32_t RegisterAll();
// Puts RegisterAll on the native-binding list of the module callbacks, which the script runtime
// start runs once. The lists are made afresh at every engine start: call it once per start,
// before the script runtime starts (the shell's script start does).
void AddToNativeBindingList();

}  // namespace RenderBindings
