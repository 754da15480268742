#pragma once
// The graphics library's native calls for scripts: the global shader state (values, keywords,
// the global level of detail and property ids), shaders, the quality levels, materials, the
// material property blocks, meshes, the screen and textures of every kind. Each entry is a thin thunk: it checks its plain
// arguments first (a bad value is refused even on a destroyed receiver), then its receiver,
// converts the arguments and calls one native operation; nothing changes before every check
// has passed.
//
// The program's shell puts RegisterAll on the modules' native-binding list at each start.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace GraphicsBindings {

constexpr const char* Namespace = "Engine.Core";

// Each table, its end mark included.
// The static members of Engine.Core.Shader that act on the global shader state.
std::span<const NativeCallBinding> ShaderGlobalEntries();
// Engine.Core.Shader's instance members and its lookups by name.
std::span<const NativeCallBinding> ShaderEntries();
// Engine.Core.QualitySettings (static): the current level and its fields. The class's home is
// this library, above the script layer, since its frame-queue entries reach the device.
std::span<const NativeCallBinding> QualitySettingsEntries();
// Engine.Core.MaterialPropertyBlock: a handle-style block of property values.
std::span<const NativeCallBinding> MaterialPropertyBlockEntries();
// Engine.Core.Mesh: channels, indices, submeshes, bounds, skinning data, blend shapes, the
// device buffers' names and combining.
std::span<const NativeCallBinding> MeshEntries();
// Engine.Core.Material: construction, values, arrays, keywords, passes, tags and blending.
std::span<const NativeCallBinding> MaterialEntries();
// Engine.Core.ShaderVariantSet: variants listed to be prepared ahead of use.
std::span<const NativeCallBinding> ShaderVariantSetEntries();
// Engine.Core.MeshCombiner (static): mesh instances combined into a new or a given mesh.
std::span<const NativeCallBinding> MeshCombineEntries();
// Engine.Core.Screen (static): the screen manager's resolution, modes, orientations and sleep
// setting.
std::span<const NativeCallBinding> ScreenEntries();
// Engine.Core.SystemInfo (static): the capabilities record, format support, the graphics tier
// and the machine's own answers.
std::span<const NativeCallBinding> SystemInfoEntries();
// Engine.Core.ComputeShader: kernels, values, buffers and dispatch.
std::span<const NativeCallBinding> ComputeShaderEntries();
// Engine.Core.ComputeBuffer: a handle-style GPU buffer filled and read from managed arrays.
std::span<const NativeCallBinding> GraphicsBufferEntries();
// Engine.Core.GeneratedMaterial (inputs, regeneration, outputs, the frozen state and the job
// manager's static entries) and Engine.Core.GeneratedTexture's pixels.
std::span<const NativeCallBinding> GeneratedMaterialEntries();
// Engine.Core.Texture's static members (global mip limit, anisotropic filtering, the default
// textures) and Engine.Core.RenderTexture's temporary pool and active target.
std::span<const NativeCallBinding> TextureStaticEntries();
// Engine.Core.Texture's instance members every kind shares.
std::span<const NativeCallBinding> TextureEntries();
// Engine.Core.Texture2D: construction, pixels, image files, atlases and encoding.
std::span<const NativeCallBinding> Texture2DEntries();
// Engine.Core.Cubemap: construction and the faces' pixels.
std::span<const NativeCallBinding> CubemapEntries();
// Engine.Core.Texture3D, Texture2DArray and CubemapArray: construction and pixels.
std::span<const NativeCallBinding> TextureVolumeEntries();
// Engine.Core.SparseTexture: construction and tiles.
std::span<const NativeCallBinding> SparseTextureEntries();
// Engine.Core.RenderTexture's construction and instance members, its buffers and the active target.
std::span<const NativeCallBinding> RenderTextureEntries();
// Engine.Core.GL (static): immediate-mode primitives, the device matrices around them and a few
// device switches and calls.
std::span<const NativeCallBinding> ImmediateDrawEntries();
// Engine.Core.RenderBuffer (static): the one-shot load and store actions of a render buffer.
std::span<const NativeCallBinding> RenderBufferEntries();
// Engine.Core.Graphics (static): active buffers, render targets, random-write targets,
// procedural draws, texture copies and device queries.
std::span<const NativeCallBinding> GraphicsTargetEntries();

// The tables in the registration file's order; answers how many entries were registered.
uint32_t RegisterAll();
// Puts RegisterAll on the native-binding list of the module callbacks, which the script runtime
// start runs once. The lists are made afresh at every engine start: call it once per start,
// before the script runtime starts (the shell's script start does).
void AddToNativeBindingList();

}  // namespace GraphicsBindings
