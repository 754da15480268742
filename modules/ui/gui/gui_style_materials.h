#pragma once
// The GUI's three materials, each one of the user interface's own materials made once from its
// built-in shader: the texture material of backgrounds, images, cursors and selections, the text
// material, and the texture material that only scripts draw with. Each shader reads the clip mask,
// so making any of them also makes the mask. Main thread.

class Material;

namespace GUIStyleMaterials {

constexpr const char* TextureShaderName = "GUI/Texture";
constexpr const char* TextShaderName = "GUI/Text";
constexpr const char* ScriptTextureShaderName = "GUI/ScriptTexture";
// The shaders' names in the built-in resources.
constexpr const char* TextureShaderResourceName = "GUI-Texture.shader";
constexpr const char* TextShaderResourceName = "GUI-Text.shader";
constexpr const char* ScriptTextureShaderResourceName = "GUI-ScriptTexture.shader";

// Null only when no material can be made.
Material* Texture();
Material* Text();
Material* ScriptTexture();

}  // namespace GUIStyleMaterials
