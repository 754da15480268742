#pragma once
// Cloth (persistent id 183, base EnabledComponent): turns the mesh of the skinned mesh renderer
// on its entity into an SDK cloth in the cloth scene (cloth_system.h). The mesh's welded
// vertices are the particles; each particle's coefficient says how far it may leave its
// skinned position (maxDistance; not positive: fixed to the skinned pose) and how far it stays
// outside the skinned surface (sphereDistance). Each frame the skinning pass hands the cloth
// its skinned vertices (OnSkinned), the cloth scene steps, and WriteBack writes the simulated
// particles over the skinned vertices in the renderer's vertex buffer. A fade weight blends
// the output between the skinned (0) and the simulated (1) positions.
//
// The root is the renderer's actual root (SkinnedClothRenderers::GetRoot); the SDK cloth's pose
// is the root's world position and rotation, and the particles live in the root's frame with
// its world scale baked in.
//
// Stored form, after the EnabledComponent fields: stretchStiffness, bendStiffness (f32),
// useTethers, useGravity (bytes), align, damping, externalAcceleration, randomAcceleration
// (Vector3f), motionDragScale, inertiaScale, friction, collisionMassScale (f32),
// continuousCollision, virtualParticles (bytes), align, solverFrequency (meta 0x800000),
// sleepThreshold (f32), coefficients (meta 1; count, then two f32 each), align, capsuleColliders
// (references), sphereColliders (count, then pairs of references).
//
// Threads: main thread, except the destructor, which may run on the object deletion thread:
// it hands its SDK cloth to the cloth system, which releases it under the cloth lock once no
// step runs.

#include <cstdint>
#include <limits>

#include "core/containers/dynamic_array.h"
#include "core/transfer/field_list.h"
#include "math/aabb.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/physics3d/cloth_normals.h"
#include "objects/behaviour_update_list.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"
#include "platform/physics3d/physics_cloth.h"

class Mesh;
class Transform;

struct ClothCoefficient {
    static constexpr const char* TypeName = "ClothSkinningCoefficient";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 8;
    float maxDistance = std::numeric_limits<float>::max();
    float sphereDistance = std::numeric_limits<float>::max();

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("maxDistance", maxDistance);
        visitor.Float("collisionSphereDistance", sphereDistance);
    }
};

struct ClothSpherePair {
    static constexpr const char* TypeName = "ClothSphereColliderPair";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 24;
    ObjectRef first;
    ObjectRef second;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("first", "PPtr<SphereCollider>", first);
        visitor.Ref("second", "PPtr<SphereCollider>", second);
    }
};

namespace ClothConstants {
// Below this lossy scale component the cloth is not made.
constexpr float ScaleMinimum = 1e-5f;
// maxDistance and sphereDistance from this value on constrain nothing.
constexpr float Unconstrained = std::numeric_limits<float>::max();
constexpr float DefaultMotionDragScale = 0.0f;
constexpr float DefaultFriction = 0.5f;
constexpr float DefaultFadeTime = 0.5f;
constexpr float DefaultSolverFrequency = 300.0f;
constexpr float DefaultSleepThreshold = 0.1f;
// Each virtual particle sits at its triangle's centre.
constexpr float VirtualParticleWeight = 1.0f / 3.0f;
// Meta flags of the solver frequency and of the coefficients.
constexpr uint32_t SolverFrequencyMetaFlags = 0x800000;
constexpr uint32_t CoefficientsMetaFlags = 1;
constexpr uint32_t RegistrationFlags = 256;
}  // namespace ClothConstants

class Cloth : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 183;
    static constexpr int32_t ExecutionOrder = -1;
    static constexpr MemoryLabel ArraysLabel = Label68;
    static constexpr MemoryLabel ParticlesLabel = Label14;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Cloth(MemoryLabel label, CreateMode mode);
    ~Cloth() override;

    // ---- Lifecycle ---------------------------------------------------------------------------
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Deactivate(DeactivateMode mode) override;
    void LateUpdate() override;
    // The late update with the frame's delta and its reciprocal.
    void LateUpdateWith(float delta, float inverseDelta);
    void SetEnabled(bool value);
    void SetEnabledFading(bool enabled, float time);

    void Create();
    void Destroy();
    void OnSkinned(uint8_t* positions, uint8_t* normals, uint32_t stride);
    void WriteBack();
    void ComputeNormals();
    void ClearTransformMotion();
    void UpdateColliders();

    // ---- Settings ----------------------------------------------------------------------------
    void ApplySettings();
    void SetBendStiffness(float value);
    void SetStretchStiffness(float value);
    void SetUseTethers(bool value);
    void SetDamping(float value);
    void SetUseGravity(bool value);
    void SetExternalAcceleration(const Vector3f& value);
    void SetRandomAcceleration(const Vector3f& value);
    void SetMotionDragScale(float value);
    void SetInertiaScale(float value);
    void SetFriction(float value);
    void SetCollisionMassScale(float value);
    void SetContinuousCollision(bool value);
    void SetVirtualParticles(bool value);
    void SetSolverFrequency(float value);
    void SetSleepThreshold(float value);
    // Overwrites min(count, particle count) coefficients; false (nothing written) when count
    // differs from the particle count, so that callers with a managed length can raise.
    bool SetCoefficients(const ClothCoefficient* buffer, uint32_t count);
    void SetCapsuleColliders(const DynamicArray<ObjectRef>& colliders);
    void SetSphereColliders(const DynamicArray<ClothSpherePair>& pairs);

    float GetBendStiffness() const { return bendStiffness; }
    float GetStretchStiffness() const { return stretchStiffness; }
    bool GetUseGravity() const { return useGravity != 0; }
    float GetDamping() const { return damping; }
    const Vector3f& GetExternalAcceleration() const { return externalAcceleration; }
    float GetSolverFrequency() const { return solverFrequency; }
    float GetSleepThreshold() const { return sleepThreshold; }
    float GetFriction() const { return friction; }
    bool GetUseTethers() const { return useTethers != 0; }
    const Vector3f& GetRandomAcceleration() const { return randomAcceleration; }
    float GetMotionDragScale() const { return motionDragScale; }
    float GetInertiaScale() const { return inertiaScale; }
    float GetCollisionMassScale() const { return collisionMassScale; }
    bool GetContinuousCollision() const { return continuousCollision != 0; }
    bool GetVirtualParticles() const { return virtualParticles != 0; }
    const DynamicArray<ObjectRef>& GetCapsuleColliders() const { return capsuleColliders; }
    const DynamicArray<ClothSpherePair>& GetSphereColliders() const { return sphereColliders; }
    const DynamicArray<ClothCoefficient>& GetCoefficients() const { return coefficients; }
    const DynamicArray<Vector3f>& GetParticlePositions() const { return particlePositions; }
    const DynamicArray<Vector3f>& GetParticleNormals() const { return particleNormals; }
    const DynamicArray<uint16_t>& GetTriangles() const { return triangles; }
    const DynamicArray<uint16_t>& GetVertexToParticle() const { return vertexToParticle; }
    uint32_t GetParticleCount() const { return particleCount; }
    uint32_t GetRenderVertexCount() const { return renderVertexCount; }
    PhysicsSdk::Cloth* GetSdkCloth() const { return sdkCloth; }
    float GetFadeWeight() const { return fadeWeight; }
    const AABB& GetBounds() const { return bounds; }
    uint32_t GetCollisionSphereCount() const { return collisionSpheres.Size(); }

    // xorshift-128 draws in [-amplitude, +amplitude] per axis, from one process-wide state.
    static Vector3f NextRandom(const Vector3f& amplitude);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Float("m_StretchingStiffness", stretchStiffness);
        visitor.Float("m_BendingStiffness", bendStiffness);
        visitor.Bool("m_UseTethers", useTethers);
        visitor.Bool("m_UseGravity", useGravity);
        visitor.Align();
        visitor.Float("m_Damping", damping);
        visitor.Floats("m_ExternalAcceleration", FieldList::Vector3Type,
                       {&externalAcceleration.x, &externalAcceleration.y, &externalAcceleration.z},
                       FieldList::Vector3Names, FieldList::MathsValueMetaFlag);
        visitor.Floats("m_RandomAcceleration", FieldList::Vector3Type,
                       {&randomAcceleration.x, &randomAcceleration.y, &randomAcceleration.z},
                       FieldList::Vector3Names, FieldList::MathsValueMetaFlag);
        visitor.Float("m_WorldVelocityScale", motionDragScale);
        visitor.Float("m_WorldAccelerationScale", inertiaScale);
        visitor.Float("m_Friction", friction);
        visitor.Float("m_CollisionMassScale", collisionMassScale);
        visitor.Bool("m_UseContinuousCollision", continuousCollision);
        visitor.Bool("m_UseVirtualParticles", virtualParticles);
        visitor.Align();
        visitor.Float("m_SolverFrequency", solverFrequency, ClothConstants::SolverFrequencyMetaFlags);
        visitor.Float("m_SleepThreshold", sleepThreshold);
        visitor.PackedArray("m_Coefficients", coefficients, "the cloth's coefficients",
                            ClothConstants::CoefficientsMetaFlags);
        visitor.Align();
        visitor.RefArray("m_CapsuleColliders", capsuleColliders, "the cloth's capsule colliders", ArraysLabel);
        visitor.Sequence("m_SphereColliders", sphereColliders, 0, "the cloth's sphere collider pairs");
    }

private:
    struct CollisionSphere {
        Vector3f centre;
        float radius;
    };
    struct Capsule {
        uint32_t first;
        uint32_t second;
    };

    void ResetSettings();
    void ReleaseSdkCloth();
    void GatherColliderSpheres();
    Transform* GetRoot() const;
    void* FindRenderer() const;
    PhysicsSdk::Pose RootPose() const;
    float AverageRootScale() const;
    void ApplyPauseRule(bool enabling);
    void UpdateBounds();
    void SetBoundsFrom(const PhysicsSdk::Vec3& low, const PhysicsSdk::Vec3& high);

    float bendStiffness = 0.0f;
    float stretchStiffness = 1.0f;
    uint8_t useTethers = 1;
    uint8_t useGravity = 1;
    float damping = 0.0f;
    Vector3f externalAcceleration{0.0f, 0.0f, 0.0f};
    Vector3f randomAcceleration{0.0f, 0.0f, 0.0f};
    float motionDragScale = ClothConstants::DefaultMotionDragScale;
    float inertiaScale = 1.0f;
    float friction = ClothConstants::DefaultFriction;
    float collisionMassScale = 0.0f;
    uint8_t continuousCollision = 1;
    uint8_t virtualParticles = 1;
    AABB bounds;
    float solverFrequency = ClothConstants::DefaultSolverFrequency;
    float sleepThreshold = ClothConstants::DefaultSleepThreshold;
    DynamicArray<ClothCoefficient> coefficients{ArraysLabel};
    DynamicArray<ObjectRef> capsuleColliders{ArraysLabel};
    DynamicArray<ClothSpherePair> sphereColliders{ArraysLabel};
    DynamicArray<ObjectRef> resolvedSpheres{ArraysLabel};
    DynamicArray<CollisionSphere> collisionSpheres{ArraysLabel};
    DynamicArray<Capsule> capsules{ArraysLabel};
    PhysicsSdk::Cloth* sdkCloth = nullptr;
    PhysicsSdk::ClothFabric* fabric = nullptr;
    PhysicsSdk::ClothScene* clothScene = nullptr;
    ObjectRef mesh;
    uint32_t particleCount = 0;
    uint32_t renderVertexCount = 0;
    DynamicArray<uint16_t> vertexToParticle{ParticlesLabel};
    DynamicArray<uint16_t> triangles{ParticlesLabel};
    DynamicArray<Vector3f> particlePositions{ParticlesLabel};
    DynamicArray<Vector3f> particleNormals{ParticlesLabel};
    // The triangles as the normals take them, and the scratch of their per-particle sums.
    ClothNormalTriangles normalTriangles{ParticlesLabel};
    DynamicArray<ClothNormalSum> normalSums{ParticlesLabel};
    uint8_t* outputPositions = nullptr;
    uint8_t* outputNormals = nullptr;
    uint32_t outputStride = 0;
    float fadeWeight = 0.0f;
    float fadeTarget = 1.0f;
    float fadeTime = ClothConstants::DefaultFadeTime;
    int32_t pauseCount = 0;
    uint8_t putToSleep = 0;
    uint8_t wakeRequest = 0;
    uint8_t teleport = 1;
    uint8_t hasFixedParticles = 0;
    Vector3f previousRootPosition{0.0f, 0.0f, 0.0f};
    UpdateListNode lateUpdateNode{this};
};
