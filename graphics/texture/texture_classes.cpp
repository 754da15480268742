/*
 * Registers the graphics classes in two separate passes, first the classes themselves and then
 * their transfers. The first pass ends by installing the runtime services, through which the
 * quality settings reach the texture system. Both functions are plain lists of static calls that
 * return nothing and check nothing, so a new class has to be added by hand to the lists it belongs
 * in.
 */
#include "graphics/texture/texture_classes.h"

#include "graphics/compute/compute_shader_asset.h"
#include "graphics/generated/generated_material.h"
#include "graphics/generated/generated_texture.h"
#include "graphics/generated/generator_archive.h"
#include "graphics/graphics_engine_slots.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_variant_list.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/cubemap_array.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/sparse_texture.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture2d_array.h"
#include "graphics/texture/texture3d.h"

void RegisterGraphicsClasses()
{
    Material::RegisterClass();
    // Texture is registered ahead of the texture kinds below it. It is abstract and has no line in
    // RegisterGraphicsClassTransfers; the other classes listed here appear in both functions.
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    Cubemap::RegisterClass();
    Texture3D::RegisterClass();
    Texture2DArray::RegisterClass();
    CubemapArray::RegisterClass();
    SparseTexture::RegisterClass();
    RenderTexture::RegisterClass();
    Mesh::RegisterClass();
    Shader::RegisterClass();
    ShaderNameRegistry::RegisterClass();
    ShaderVariantList::RegisterClass();
    ComputeShaderAsset::RegisterClass();
    GeneratorArchive::RegisterClass();
    GeneratedMaterial::RegisterClass();
    GeneratedTexture::RegisterClass();
    // The quality settings reach the texture system through the library's runtime services.
    InstallGraphicsRuntimeServices();
}

// Keep this list in step with the one above: a class registered there but left out here, Texture
// aside, would not get its transfers registered by this pass.
void RegisterGraphicsClassTransfers()
{
    Material::RegisterTransfers();
    Texture2D::RegisterTransfers();
    Cubemap::RegisterTransfers();
    Texture3D::RegisterTransfers();
    Texture2DArray::RegisterTransfers();
    CubemapArray::RegisterTransfers();
    SparseTexture::RegisterTransfers();
    RenderTexture::RegisterTransfers();
    Mesh::RegisterTransfers();
    Shader::RegisterTransfers();
    ShaderNameRegistry::RegisterTransfers();
    ShaderVariantList::RegisterTransfers();
    ComputeShaderAsset::RegisterTransfers();
    GeneratorArchive::RegisterTransfers();
    GeneratedMaterial::RegisterTransfers();
    GeneratedTexture::RegisterTransfers();
}
