#pragma once
// The motion pass: after the opaque geometry and the sky, a camera whose depth texture mode asks
// for motion vectors (and depth) gets a motion target, a two-channel half-float temporary of
// its size holding per pixel the screen-space motion since the previous frame. The camera's own
// motion is drawn first over the whole target with the built-in motion material (built-in shader
// slot 5, three passes or more: pass 1 on a target sharing the camera's depth, pass 2 on a target
// with its own depth); then the opaque objects that moved, that deform, that force their motion
// (motion-vector mode 2) or whose shader has a motion pass of its own are drawn with their motion
// pass (motion_job.h). The target stays in the camera pass state's slot 15 for the image effects
// and is the global motion texture afterwards. Main thread.

#include <cstdint>

#include "graphics/texture/render_texture_format.h"
#include "math/matrix4x4.h"
#include "render/pipeline/motion_job.h"

class Camera;
class Material;

inline constexpr uint32_t MotionShaderSlot = 5;
inline constexpr int32_t MotionMaterialPasses = 3;
// The pass type of motion passes ("MotionVectors").
inline constexpr int32_t MotionPassType = 9;
// Two half-float channels.
inline constexpr int32_t MotionTargetFormat = int32_t(RenderTextureFormat::RGHalf);
inline constexpr const char* MotionTextureName = "_CameraMotionVectorsTexture";
// The camera-motion passes of the motion material.
inline constexpr uint32_t CameraMotionSharedDepthPass = 1;
inline constexpr uint32_t CameraMotionOwnDepthPass = 2;

void RenderMotionPass(CameraRenderLoop& loop);

// The motion shader is set and supported and the device renders into the target format.
bool IsMotionPassAvailable();
// The built-in motion material, or null.
Material* GetMotionMaterial();
// The camera's projection without jitter, as the device takes it, times its world-to-camera matrix.
void ComputeMotionViewProjection(Matrix4x4f& out, Camera& camera);

// The head {material data, shader, pass, pass index} of the motion pass of the data's shader's
// active sub-shader; false, head unchanged, without one.
bool FindMaterialMotionPass(MotionRecord& head, MaterialSharedData& materialData);
// The same for the item's shader, drawing with the item's material data.
bool FindItemMotionPass(const RenderPassItem& item, MaterialSharedData* materialData, MotionRecord& head);

// One record per item of the job's copy that the pass draws (see the top of this file), in item
// order, from the head of the built-in material; false when memory runs out.
bool AppendMotionRecords(MotionJob& job, const MotionRecord& head);
