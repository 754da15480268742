// The refresh of the detail database: the prototypes' instance meshes and the texture atlas.

#include <algorithm>

#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture2d.h"
#include "math/rect.h"
#include "modules/terrain/data/detail_database.h"
#include "modules/terrain/data/prepared_textures.h"
#include "objects/entity.h"
#include "objects/load_mode.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/renderer.h"

namespace {

constexpr TextureFormatCode AtlasFormat = 5;
constexpr int32_t ClampWrapMode = 1;

// The texture a mesh prototype's material draws details with.
const StaticShaderPropertyId DetailTextureProperty("_MainTex");

template <class T>
T* ResolveAs(const ObjectRef& reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(object) : nullptr;
}

template <class T>
T* ComponentOf(Entity& entity)
{
    Component* component = entity.QueryComponentByTypeRange(T::typeRecord);
    return component != nullptr ? static_cast<T*>(component) : nullptr;
}

}  // namespace

void DetailPrototypeMesh::Clear()
{
    vertices.clear();
    uvs.clear();
    colors.clear();
    triangles.clear();
}

Texture2D* DetailDatabase::SetUpPrototypeMesh(const DetailPrototype& prototype, DetailPrototypeMesh& mesh) const
{
    if (prototype.usePrototypeMesh == 0) {
        Texture2D* texture = ResolveAs<Texture2D>(prototype.prototypeTexture);
        mesh.Clear();
        if (texture == nullptr)
            return nullptr;
        mesh.vertices = {{QuadLeft, 0.0f, 0.0f}, {QuadLeft, 1.0f, 0.0f}, {QuadRight, 1.0f, 0.0f}, {QuadRight, 0.0f, 0.0f}};
        // The bottom edge carries no alpha: the waving shader holds it still.
        const ColorRGBA32 bottom(160, 160, 160, 0), top(255, 255, 255, 255);
        mesh.colors = {bottom, top, top, bottom};
        mesh.uvs = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        mesh.triangles = {0, 1, 2, 2, 3, 0};
        return texture;
    }
    mesh.Clear();
    Entity* entity = ResolveAs<Entity>(prototype.prototypeObject);
    if (entity == nullptr)
        return nullptr;
    Renderer* renderer = ComponentOf<Renderer>(*entity);
    if (renderer == nullptr || renderer->GetMaterialCount() != 1)
        return nullptr;
    Material* material = ResolveAs<Material>(renderer->GetMaterialRefAt(0));
    MeshHolder* holder = ComponentOf<MeshHolder>(*entity);
    Mesh* source = holder != nullptr ? ResolveAs<Mesh>(holder->GetMesh()) : nullptr;
    if (material == nullptr || source == nullptr)
        return nullptr;
    const uint32_t count = source->GetVertexCount();
    const uint32_t channels = source->GetChannelMask();
    DynamicArray<uint32_t> indices(LabelTempThread);
    source->GetTriangles(indices);
    if (count == 0 || (channels & (1u << VertexChannel::TexCoord0)) == 0 || indices.Empty())
        return nullptr;
    mesh.vertices.resize(count);
    source->ExtractPositions(mesh.vertices.data());
    mesh.colors.resize(count);
    if ((channels & (1u << VertexChannel::Color)) != 0)
        source->ExtractColors32(mesh.colors.data());
    else
        std::fill(mesh.colors.begin(), mesh.colors.end(), ColorRGBA32(255, 255, 255, 255));
    mesh.normals.resize(count);
    const StridedView normalView = source->GetNormalView();
    for (uint32_t v = 0; v < count; ++v)
        mesh.normals[v] = normalView.IsValid() ? *normalView.At<Vector3f>(v) : Vector3f(0.0f, 1.0f, 0.0f);
    mesh.uvs.resize(count);
    source->ExtractTexCoords(0, &mesh.uvs.data()->x, 2);
    // Detail meshes index with 16 bits (a mesh holds at most 65535 vertices).
    mesh.triangles.resize(indices.Size());
    for (uint32_t i = 0; i < indices.Size(); ++i)
        mesh.triangles[i] = uint16_t(indices[i]);
    Texture* texture = material->GetTexture(DetailTextureProperty);
    return texture != nullptr && texture->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(texture) : nullptr;
}

Texture2D* DetailDatabase::GetAtlas() const { return ResolveAs<Texture2D>(atlas); }

void DetailDatabase::Refresh()
{
    const uint32_t count = uint32_t(prototypes.size());
    prototypeMeshes.resize(count);
    DynamicArray<Texture2D*> textures(LabelTempThread);
    DynamicArray<Rectf> rectangles(LabelTempThread);
    if (!textures.Resize(count) || !rectangles.Resize(count))
        return;
    bool anySRGB = false;
    for (uint32_t i = 0; i < count; ++i) {
        textures[i] = SetUpPrototypeMesh(prototypes[i], prototypeMeshes[i]);
        anySRGB = anySRGB || (textures[i] != nullptr && textures[i]->GetSRGB() != 0);
    }
    if (preparedAtlas != nullptr) {
        FinishPreparedAtlas();
        return;
    }
    Texture2D* packed = GetAtlas();
    if (packed == nullptr) {
        packed = Texture2D::CreateRuntime(LoadMode::MadeByCode, Label50);
        if (packed == nullptr)
            return;
        if (!packed->InitTexture(2, 2, AtlasFormat, 1, 1, -1)) {
            NativeObject::Destroy(packed);
            return;
        }
        packed->SetHideFlags(NativeObject::EngineMadeHideFlags);
        packed->SetWrapMode(ClampWrapMode);
        atlas.instanceId = packed->GetInstanceId();
    }
    packed->SetSRGBWord(anySRGB ? 1 : 0);
    Texture2D::PackTextures(*packed, AtlasMaximumSize, int32_t(count), textures.Data(), rectangles.Data(), 0, true,
                            false);
    // Texture coordinates into the prototype's place in the atlas; a missing texture's place
    // is empty, so its coordinates collapse to (0, 0).
    for (uint32_t i = 0; i < count; ++i) {
        const Rectf& place = rectangles[i];
        for (Vector2f& uv : prototypeMeshes[i].uvs)
            uv = Vector2f(uv.x * place.width + place.x, uv.y * place.height + place.y);
    }
    needsRefresh = 0;
}

void DetailDatabase::FinishPreparedAtlas()
{
    if (!RegisterPreparedTexture(*preparedAtlas)) {
        // Run-time ids used up: the atlas could never be found again.
        DestroyPreparedAtlas();
        return;
    }
    atlas.instanceId = preparedAtlas->GetInstanceId();
    const uint32_t placed = std::min(uint32_t(prototypeMeshes.size()), atlasRects.Size());
    for (uint32_t i = 0; i < placed; ++i) {
        const Rectf& place = atlasRects[i];
        for (Vector2f& uv : prototypeMeshes[i].uvs)
            uv = Vector2f(uv.x * place.width + place.x, uv.y * place.height + place.y);
    }
    atlasRects.ClearAndFree();
    preparedAtlas->Apply(true, false);
    preparedAtlas = nullptr;
    needsRefresh = 0;
}

void DetailDatabase::PrepareAtlasAfterLoad()
{
    needsRefresh = 1;
    // A registered atlas belongs to the main thread; the next refresh packs it again.
    if (atlas.instanceId != 0)
        return;
    DestroyPreparedAtlas();
    const uint32_t count = preloadedTextures.Size();
    DynamicArray<Texture2D*> textures(LabelTempThread);
    if (!textures.Resize(count))
        return;
    bool anySRGB = false;
    for (uint32_t i = 0; i < count; ++i) {
        textures[i] = FindLiveTexture2D(preloadedTextures[i].instanceId);
        if (textures[i] == nullptr)
            return;
        anySRGB = anySRGB || textures[i]->GetSRGB() != 0;
    }
    Texture2D* packed = CreateUnregisteredTexture2D(Label50);
    if (packed == nullptr)
        return;
    if ((count == 0 && !packed->InitTexture(2, 2, AtlasFormat, 1, 1, -1)) || !atlasRects.Resize(count)) {
        NativeObject::DestroyWithoutStore(packed);
        return;
    }
    packed->SetHideFlags(NativeObject::EngineMadeHideFlags);
    packed->SetSRGBWord(anySRGB ? 1 : 0);
    if (!Texture2D::PackTextures(*packed, AtlasMaximumSize, int32_t(count), textures.Data(), atlasRects.Data(), 0, false,
                                 false)) {
        NativeObject::DestroyWithoutStore(packed);
        atlasRects.ClearAndFree();
        return;
    }
    preparedAtlas = packed;
}

void DetailDatabase::DestroyPreparedAtlas()
{
    NativeObject::DestroyWithoutStore(preparedAtlas);
    preparedAtlas = nullptr;
    atlasRects.ClearAndFree();
}

void DetailDatabase::RefreshIfDirty()
{
    if (needsRefresh != 0)
        Refresh();
}

void DetailDatabase::DestroyAtlas()
{
    DestroyPreparedAtlas();
    if (NativeObject* packed = atlas.Dereference())
        NativeObject::Destroy(packed);
    atlas.instanceId = 0;
}
