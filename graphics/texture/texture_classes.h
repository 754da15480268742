#pragma once
// The graphics library's classes and their transfers: Material (21), Texture (27, abstract),
// Texture2D (28), RenderTexture (84), Mesh (43), Shader (48), ShaderNameRegistry (94) and
// ShaderVariantList (200). RegisterGraphicsClasses runs in the
// class-registration step of start-up (after the core classes, before TypeRegistry::Finalise),
// fills the shader layer's service slots, and fills the texture slots of the quality
// settings (RuntimeServiceSlots::SetAnisotropicMode and SetGlobalMipLimit);
// RegisterGraphicsClassTransfers runs before anything is read.

void RegisterGraphicsClasses();
void RegisterGraphicsClassTransfers();
