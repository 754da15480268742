#pragma once
// The canvas's two default materials: one for images and shapes, one for text, each made once
// on first use from its shader (found by name in the shader registry, else among the built-in
// resources, else the default shader) as one of the engine's own materials, and kept for the
// rest of the run.
// Main thread.

class Material;

namespace UICanvasDefaultMaterials {
constexpr const char* ImageShaderName = "UI/Default";
constexpr const char* TextShaderName = "UI/DefaultFont";
// The two shaders' names in the built-in resources.
constexpr const char* ImageShaderResourceName = "UI-Default.shader";
constexpr const char* TextShaderResourceName = "UI-DefaultFont.shader";
constexpr const char* ImageMaterialName = "Default UI Material";
constexpr const char* TextMaterialName = "Default UI Text Material";

// Null only when no material can be made.
Material* Image();
Material* Text();
// The engine stops (the canvas class's clean-up): the materials go with its objects, and the
// next run makes its own.
void Forget();
}  // namespace UICanvasDefaultMaterials
