#pragma once
// The depth-and-normals texture of a deferred camera: the geometry buffers already hold the
// normals and the depth, so a full-screen pass of a built-in shader packs them into one target
// instead of drawing the scene again. Main thread.

class CameraRenderLoop;
class GlobalShaderProperties;
class RenderTexture;

// The hidden shader whose pass 0 reads the geometry buffers and writes the packed values.
inline constexpr const char* DeferredDepthNormalsShaderName = "Hidden/Internal-DeferredDepthNormals";

// A temporary of the camera's size cleared to the far plane facing the camera and drawn with the
// shader's pass 0, kept in the pass state's depth-normals slot and published as the scene's
// depth-normals texture; null while the shader or a texture cannot be had.
RenderTexture* RenderDeferredDepthNormals(CameraRenderLoop& loop, GlobalShaderProperties& globals);
