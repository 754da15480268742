#include "render/renderers/skinned_cloth_renderers.h"

#include "core/services/cloth_interface.h"
#include "objects/entity.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "render/renderers/skinned_mesh_update.h"

namespace {

SkinnedMeshRenderer* AsRenderer(SkinnedClothRenderers::Renderer renderer)
{
    return static_cast<SkinnedMeshRenderer*>(renderer);
}

class ClothRenderers final : public SkinnedClothRenderers {
public:
    Renderer Find(Entity& entity) override
    {
        return entity.QueryComponentByTypeRange(SkinnedMeshRenderer::typeRecord);
    }
    Mesh* GetMesh(Renderer renderer) override { return AsRenderer(renderer)->GetCachedMesh(); }
    Transform* GetRoot(Renderer renderer) override { return AsRenderer(renderer)->GetActualRootBone(); }
    void SetCloth(Renderer renderer, void* cloth) override { AsRenderer(renderer)->clothLink = cloth; }
    void* GetCloth(Renderer renderer) override { return AsRenderer(renderer)->clothLink; }
    void SkinForCloth(DynamicArray<Renderer>& skinned) override
    {
        DynamicArray<SkinnedMeshRenderer*> renderers{LabelTempThread};
        UpdateSkinnedMeshes(false, &renderers);
        for (SkinnedMeshRenderer* renderer : renderers)
            skinned.PushBack(renderer);
        renderers.ClearAndFree();
    }
    void UploadClothVertices(Renderer renderer, const float centre[3], const float extents[3]) override
    {
        AsRenderer(renderer)->UploadClothResults(
            AABB(Vector3f(centre[0], centre[1], centre[2]), Vector3f(extents[0], extents[1], extents[2])));
    }
};

ClothRenderers clothRenderers;

}  // namespace

void InstallSkinnedClothRenderers() { SetSkinnedClothRenderers(&clothRenderers); }

void UninstallSkinnedClothRenderers()
{
    if (GetSkinnedClothRenderers() == &clothRenderers)
        SetSkinnedClothRenderers(nullptr);
}
