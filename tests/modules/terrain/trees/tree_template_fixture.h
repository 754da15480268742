/*
 * Builds small tree entities in memory, so a test gets renderers, materials and levels of detail
 * without loading assets. SetUp runs the base fixture first and then makes three shaders from one
 * shared set of declarations. Materials made from those shaders go into the mesh parts and
 * billboards, and the renderers returned by those helpers are what MakeGroup takes per level.
 * Parts refer to each other by instance id or Ref, so build a tree bottom up: shader, material and
 * mesh, then renderers, then the group.
 */
#pragma once
// Tree templates made in code on the terrain drawing world: entities with a mesh holder and a
// mesh renderer, LOD groups over such renderers and billboard renderers, materials of tree
// shaders that declare the colour, billboard-scale and wind values and name a billboard shader.

#include <string>
#include <vector>

#include "graphics/mesh/mesh.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/wind/wind_shader_properties.h"
#include "objects/object_destruction.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_data.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/modules/terrain/drawing/terrain_drawing_test_support.h"
#include "tests/support/report_capture.h"

class TreeTemplateTest : public TerrainDrawingTest {
protected:
    void SetUp() override
    {
        TerrainDrawingTest::SetUp();
        // This name must stay equal to the BillboardShader value given to treeShader below, which
        // refers to it by string alone.
        billboardShader = MakeShader("Test/TreeBillboard", TreeDeclarations());
        treeShader = MakeShader("Test/Tree", TreeDeclarations(), {{"BillboardShader", "Test/TreeBillboard"}});
        // Same declarations as treeShader but no BillboardShader entry, so a test can vary that
        // one thing.
        plainShader = MakeShader("Test/TreeWithoutBillboard", TreeDeclarations());
    }

    static std::vector<ShaderPropertyDeclaration> TreeDeclarations()
    {
        return {Declare("_Color", ShaderPropertyType::Vector), Declare("_TreeBillboardScale", ShaderPropertyType::Float),
                Declare(WindShaderProperties::WindEnabledName, ShaderPropertyType::Float)};
    }

    Material* MakeMaterial(Shader* shader, float windEnabled = 0.0f)
    {
        Material* material = Material::CreateWithShader(shader);
        // Wind is written even when it is 0, so the material's value comes from the argument and
        // not from the shader's default.
        material->SetFloat(WindShaderProperties::WindEnabledId(), windEnabled);
        return material;
    }
    static Mesh* MakeMesh(const AABB& bounds)
    {
        // The mesh receives bounds and no vertices here, so it suits code that reads a tree's
        // size, not its geometry.
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label50, CreateMode::Normal));
        mesh->StoreBounds(bounds);
        return mesh;
    }
    static Entity* MakeEntity(const char* name, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        entity->GetTransform()->SetLocalScale(scale);
        return entity;
    }
    // T needs a static typeRecord and a Reset method. The cast is unchecked but matches, because
    // the object is produced from T's own record. Reset runs before the component joins the
    // entity.
    template <class T>
    static T* Add(Entity& entity)
    {
        auto* component = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        component->Reset();
        entity.AddComponentInternal(component);
        return component;
    }
    // A mesh holder and a mesh renderer with the materials on the entity.
    MeshRenderer* AddMeshTree(Entity& entity, Mesh* mesh, const std::vector<Material*>& materials)
    {
        auto* renderer = Add<MeshRenderer>(entity);
        // The slots are sized before they are filled, so every index written below is in range:
        // two materials give slots 0 and 1.
        renderer->SetMaterialCount(uint32_t(materials.size()));
        for (uint32_t i = 0; i < materials.size(); ++i)
            renderer->SetMaterialRefAt(NativeObject::InstanceIdOrZero(materials[i]), i);
        Add<MeshHolder>(entity)->SetMesh(Ref(mesh));
        return renderer;
    }
    // A child entity of parent drawing mesh with one material.
    MeshRenderer* MakePart(Entity& parent, const char* name, Mesh* mesh, Material* material)
    {
        Entity* child = MakeEntity(name);
        Transform::SetParent(child->GetTransform(), parent.GetTransform(), 0);
        return AddMeshTree(*child, mesh, {material});
    }
    // With withAsset false the renderer is left without an asset and material is ignored.
    BillboardRenderer* MakeBillboard(Entity& parent, const char* name, Material* material, bool withAsset = true)
    {
        Entity* child = MakeEntity(name);
        Transform::SetParent(child->GetTransform(), parent.GetTransform(), 0);
        auto* renderer = Add<BillboardRenderer>(*child);
        if (withAsset) {
            auto* asset =
                static_cast<BillboardAsset*>(ProduceObject(&BillboardAsset::typeRecord, 0, Label50, CreateMode::Normal));
            asset->SetMaterial(NativeObject::InstanceIdOrZero(material));
            asset->SetWidth(2.0f);
            asset->SetHeight(4.0f);
            renderer->SetAsset(asset->GetInstanceId());
        }
        return renderer;
    }
    // An LOD group on the entity whose levels list the renderers given per level.
    static LodGroup* MakeGroup(Entity& entity, const std::vector<std::vector<Renderer*>>& levels)
    {
        auto* group = Add<LodGroup>(entity);
        std::vector<LodEntry> entries(levels.size());
        for (size_t i = 0; i < levels.size(); ++i) {
            // Heights fall with the level: 0.5, 0.25, then about 0.167. A level with an empty list
            // still gets its entry and height.
            entries[i].screenRelativeHeight = 0.5f / float(i + 1);
            for (Renderer* renderer : levels[i])
                entries[i].renderers.push_back(LodRendererRef{Ref(renderer)});
        }
        group->SetLods(entries.data(), uint32_t(entries.size()));
        return group;
    }

    Shader* billboardShader = nullptr;
    Shader* treeShader = nullptr;
    Shader* plainShader = nullptr;
};
