#pragma once
// Projector (persistent id 119, base EnabledComponent): projects its material onto every
// prepared render node inside its view volume, like a slide projector. While enabled and active
// it sits in the camera registry's projector list at its material's render queue (2501 in
// place of the geometry queue and for no material, so that it draws after the opaque
// geometry). After a camera's nodes are prepared each projector adds one custom node whose
// draw callback redraws the affected nodes with the projector's material and three projector
// matrices per node (projector_node.cpp).
//
// Stored form, class version 2: the EnabledComponent fields, `nearClipPlane`, `farClipPlane`,
// `fieldOfView`, `aspectRatio`, `orthographic` (one byte), alignment, `orthographicSize`,
// `material`, `ignoreLayers` (a layer mask). The remap visits `material`. Main thread.

#include <cstdint>

#include "math/layer_mask.h"
#include "math/matrix4x4.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"
#include "render/lighting/projector_checks.h"

class BlockBumpBuffer;
class GlobalShaderProperties;
class Material;
class MaterialSharedData;
class RenderNodeQueue;
struct RenderNode;

// What a projector node draws with, copied into the queue's frame memory beside the indices of
// the nodes it redraws. The material's shared data holds one reference, dropped by the node's
// clean-up.
struct ProjectorDrawData {
    MaterialSharedData* materialData = nullptr;
    Matrix4x4f projectionMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f cullingMatrix;
    Material* material = nullptr;
    int32_t subshaderIndex = 0;
    int32_t passCount = 0;
    uint32_t nodeCount = 0;
    const uint32_t* nodeIndices = nullptr;
};

class Projector : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 119;
    static constexpr int32_t ClassVersion = 2;
    // The z factor of the projection's scale: the near-far range maps onto half the depth.
    static constexpr float DepthScale = 0.5f;
    // Maps clip space [-1, 1] onto texture space [0, 1].
    static constexpr float HalfConstant = 0.5f;
    // The three per-node matrices, as global matrices the projector shaders read.
    static constexpr const char* ProjectionMatrixName = "eg_Projector";
    static constexpr const char* DistanceMatrixName = "eg_ProjectorDistance";
    static constexpr const char* ClipMatrixName = "eg_ProjectorClip";
    // A shader whose tag IgnoreProjector is True receives no projections.
    static constexpr const char* IgnoreTag = "IgnoreProjector";
    static constexpr const char* TrueValue = "True";
    // The flags word and callback kind of a projector node: it has a draw callback.
    static constexpr int32_t NodeFlags = 1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Projector(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
    ~Projector() override;

    void Reset() override;
    // The projection settings corrected (no empty depth range, no zero field of view).
    void CheckConsistency() { ProjectorChecks::Correct(settings); }

    const ProjectorSettings& GetSettings() const { return settings; }
    void SetSettings(const ProjectorSettings& value) { settings = value; }
    uint32_t GetIgnoreLayers() const { return ignoreLayers.bits; }
    void SetIgnoreLayers(uint32_t mask) { ignoreLayers.bits = mask; }
    ObjectRef GetMaterialRef() const { return material; }
    // Stores the reference and takes the list place of the new material's queue.
    void SetMaterialRef(ObjectRef reference);
    Material* GetMaterial() const;

    // The matrices of the projection (the material given, or null) into data; the material,
    // subshader 0 and the pass count of the material shader's first subshader.
    void ComputeMatrices(Material* projected, ProjectorDrawData& data);

    // ---- The custom node (projector_node.cpp) ----------------------------------------------
    // Fills the queue's node at index when the volume touches any prepared node outside the
    // ignored layers, for the registry's current camera unless it has a replacement shader or
    // its culling mask lacks the projector's layer; false (the node untouched) otherwise. The
    // node preparation's projector builder.
    static bool BuildRenderNode(Projector& projector, RenderNodeQueue& queue, uint32_t index,
                                BlockBumpBuffer& allocator);
    // The node's callback: each collected node redrawn with every pass of the material and its
    // three projector matrices; the device's view and projection are as they were after it.
    static void DrawNodes(RenderNodeQueue& queue, uint32_t nodeIndex, GlobalShaderProperties& globals);
    // The node's clean-up: the material data's reference dropped.
    static void ReleaseNode(RenderNode& node);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Float("nearClipPlane", settings.nearClip);
        visitor.Float("farClipPlane", settings.farClip);
        visitor.Float("fieldOfView", settings.fieldOfView);
        visitor.Float("aspectRatio", settings.aspectRatio);
        visitor.Bool("orthographic", settings.orthographic);
        visitor.Align();
        visitor.Float("orthographicSize", settings.orthographicSize);
        visitor.Ref("material", "PPtr<Material>", material);
        visitor.Record("ignoreLayers", ignoreLayers);
    }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    ProjectorSettings settings;
    LayerMask ignoreLayers;
    ObjectRef material;
};
