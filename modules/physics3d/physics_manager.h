#pragma once
// PhysicsManager (persistent id 55, base GlobalManager, global manager slot 9): the project's
// 3D physics settings, the 32 x 32 layer collision matrix, and the state of the step: the
// bodies by hierarchy depth, the interpolation records and the reports colliders queue.
//
// Stored form, version 3, in every transfer context: gravity, default material, bounce
// threshold, sleep threshold, default contact offset, solver iteration count, solver velocity
// iteration count, queries hit back faces, queries hit triggers, scene switch A, scene switch
// B (one byte each), alignment, then the layer matrix (i32 count, u32 rows). Reading applies
// the setters' rules to the sleep threshold, contact offset and iteration counts whether or
// not the SDK exists (they would otherwise be lost by a load and save without it), and
// brings the matrix to exactly 32 rows (stored rows beyond 32 dropped, missing rows
// 0xFFFFFFFF): every user indexes rows 0 to 31.
//
// Main thread only; the simulation filter reads the matrix and the ignore lists from the
// step's task while the main thread waits for it.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/transfer/field_list.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/physics_event_records.h"
#include "modules/physics3d/physics_list.h"
#include "modules/physics3d/physics_query.h"
#include "objects/manager_object.h"
#include "objects/object_ref.h"
#include "platform/physics3d/physics_sdk.h"

class Collider;
struct MessageDescriptor;
class PhysicsMaterial;
class RigidBody3D;

// A report that a collider queues for the next step to issue (warning or error).
struct DeferredReport {
    PhysicsListLink<DeferredReport> link;
    const char* message = "";
    const NativeObject* object = nullptr;
    bool warning = true;

    DeferredReport() { link.owner = this; }
};

// One body's interpolation state, while its interpolation is 1 or 2 and it is in the scene.
struct InterpolationRecord {
    PhysicsListLink<InterpolationRecord> link;
    Vector3f previousPosition{0.0f, 0.0f, 0.0f};
    Quaternionf previousRotation = Quaternionf::Identity();
    RigidBody3D* body = nullptr;
    int32_t reset = 1;

    InterpolationRecord() { link.owner = this; }
};

class PhysicsManager : public GlobalManager, public PhysicsSdk::SimulationEventReceiver {
public:
    static constexpr int32_t PersistentId = 55;
    static constexpr int32_t Slot = 9;
    static constexpr int32_t ClassVersion = 3;
    static constexpr int32_t FirstVersionWithQueriesHitTriggersName = 2;
    static constexpr const char* ClassName = "PhysicsManager";

    static constexpr const char* GravityField = "gravity";
    static constexpr const char* DefaultMaterialField = "defaultMaterial";
    static constexpr const char* BounceThresholdField = "bounceThreshold";
    static constexpr const char* SleepThresholdField = "sleepThreshold";
    static constexpr const char* DefaultContactOffsetField = "defaultContactOffset";
    static constexpr const char* SolverIterationCountField = "solverIterationCount";
    static constexpr const char* SolverVelocityIterationCountField = "solverVelocityIterationCount";
    static constexpr const char* QueriesHitBackFacesField = "queriesHitBackfaces";
    static constexpr const char* QueriesHitTriggersField = "queriesHitTriggers";
    static constexpr const char* SceneSwitchAField = "enableAdaptiveForce";
    static constexpr const char* SceneSwitchBField = "enablePCM";
    static constexpr const char* LayerMatrixField = "layerCollisionMatrix";
    // Older names, read by name.
    static constexpr const char* FormerQueriesHitTriggersField = "raycastsHitTriggers";
    static constexpr const char* FormerNames[4][2] = {
        {"bounceThresholdVelocity", BounceThresholdField},
        {"solverIterations", SolverIterationCountField},
        {"solverVelocityIterations", SolverVelocityIterationCountField},
        {"velocityIterations", SolverVelocityIterationCountField},
    };

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    PhysicsManager(MemoryLabel label, CreateMode mode);
    ~PhysicsManager() override;

    // The manager in global manager slot 9, or null.
    static PhysicsManager* Get();

    // ---- Settings ----------------------------------------------------------------------------
    const Vector3f& GetGravity() const { return gravity; }
    void SetGravity(const Vector3f& value);
    float GetBounceThreshold() const { return bounceThreshold; }
    void SetBounceThreshold(float value);
    float GetSleepThreshold() const { return sleepThreshold; }
    void SetSleepThreshold(float value);
    float GetDefaultContactOffset() const { return defaultContactOffset; }
    void SetDefaultContactOffset(float value);
    int32_t GetSolverIterationCount() const { return solverIterationCount; }
    void SetSolverIterationCount(int32_t value);
    int32_t GetSolverVelocityIterationCount() const { return solverVelocityIterationCount; }
    void SetSolverVelocityIterationCount(int32_t value);
    bool GetQueriesHitTriggers() const { return queriesHitTriggers != 0; }
    void SetQueriesHitTriggers(bool value) { queriesHitTriggers = value ? 1 : 0; }
    bool GetQueriesHitBackFaces() const { return queriesHitBackFaces != 0; }
    void SetQueriesHitBackFaces(bool value) { queriesHitBackFaces = value ? 1 : 0; }
    bool GetSceneSwitchA() const { return sceneSwitchA != 0; }
    void SetSceneSwitchA(bool value) { sceneSwitchA = value ? 1 : 0; }
    bool GetSceneSwitchB() const { return sceneSwitchB != 0; }
    void SetSceneSwitchB(bool value) { sceneSwitchB = value ? 1 : 0; }
    ObjectRef GetDefaultMaterialRef() const { return defaultMaterial; }
    void SetDefaultMaterialRef(ObjectRef reference) { defaultMaterial = reference; }
    PhysicsMaterial* GetDefaultMaterialObject() const { return defaultMaterialObject; }
    bool GetTransformMessagesEnabled() const { return transformMessagesEnabled; }
    bool GetInterpolationEnabled() const { return interpolationEnabled; }
    void SetInterpolationEnabled(bool value) { interpolationEnabled = value; }

    // ---- Layers and ignored pairs --------------------------------------------------------------
    void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;
    // The row of a layer of 0 to 31 (its collision mask).
    uint32_t GetLayerMask(int32_t layer) const { return layerMatrix[static_cast<uint32_t>(layer)]; }
    const DynamicArray<uint32_t>& GetLayerMatrix() const { return layerMatrix; }
    DynamicArray<uint32_t>& LayerMatrixForTests() { return layerMatrix; }
    void IgnoreCollision(Collider* a, Collider* b, bool ignore);
    static bool IsPairIgnored(const PhysicsSdk::FilterData& a, const PhysicsSdk::FilterData& b);

    // ---- Object operations ---------------------------------------------------------------------
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;
    void ApplyDefaultMaterial();

    // ---- The step (physics_manager_step.cpp) ---------------------------------------------------
    void Simulate();
    void RestorePhysicsPoses();
    void InterpolatePoses();
    void SetTransformMessagesEnabled(bool on);
    using BodyLink = PhysicsListLink<RigidBody3D>;
    void LinkBodyToDepthBucket(int32_t depth, BodyLink& link);
    void WakeAllBodies();
    void QueueDeferredReport(DeferredReport& record);
    void LinkInterpolationRecord(InterpolationRecord& record) { interpolationList.Append(record.link); }
    void RecreateSceneIfEmpty();
    // The number of bodies in a bucket, and of queued reports (tests).
    int32_t CountBodiesInBucket(int32_t bucket) const { return depthBuckets[bucket].Count(); }
    int32_t CountDeferredReports() const { return deferredReports.Count(); }
    // How many SDK steps ran (tests, benchmarks).
    uint32_t GetStepCount() const { return stepCount; }
    // Trigger pairs the events keep (entries marked removed included until the purge);
    // emptied by scene re-creation.
    int32_t CountTriggerPairs() const
    {
        return static_cast<int32_t>(stayPairs.entries.size() + otherPairs.entries.size());
    }
    int32_t CountStayTriggerPairs() const { return static_cast<int32_t>(stayPairs.entries.size()); }
    // Fills the maps with placeholder pairs that name no collider (tests of their emptying).
    void SetTriggerPairCountsForTests(int32_t stay, int32_t other);

    // ---- Events (physics_manager_events.cpp) ---------------------------------------------------
    // The SDK's reports, recorded during the fetch of a step's results.
    void OnContact(const PhysicsSdk::ContactPairHeader& header, const PhysicsSdk::ContactPair* pairs,
                   int32_t count) override;
    void OnTrigger(const PhysicsSdk::TriggerPair* pairs, int32_t count) override;
    void OnJointBreak(const PhysicsSdk::ConstraintInfo* constraints, int32_t count) override;
    // The dispatch after the step, in this order; the first three under callback guard bit 1.
    void DispatchTriggers();
    void DispatchTriggerStays();
    void DispatchCollisions();
    void DispatchJointBreaks();
    void PurgeRemovedPairs();
    // Pair maintenance: a body leaves the simulation, a collider loses its shape, an entity
    // begins to want trigger-stay messages.
    void ForgetBodyPairs(const RigidBody3D& body);
    void ForgetColliderPairs(const Collider& collider);
    void RequeueBodyPairs(const RigidBody3D& body);
    void RequeueColliderPairs(const Collider& collider);
    // T, O's body (or O), O when it is a trigger on another entity than its body, and T's body
    // when on another entity than T.
    static void SendTriggerMessage(const MessageDescriptor& message, Collider& trigger, Collider& other);
    // The scene queries.
    PhysicsQuery& GetQuery() { return query; }
    // The ids of joints reported broken and not yet dispatched (tests).
    const DynamicArray<int32_t>& GetBrokenJoints() const { return brokenJoints; }

    // ---- Stored fields -------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        visitor.Floats(GravityField, FieldList::Vector3Type, {&gravity.x, &gravity.y, &gravity.z},
                       FieldList::Vector3Names, FieldList::MathsValueMetaFlag);
        visitor.Ref(DefaultMaterialField, "ObjectRef<PhysicsMaterial>", defaultMaterial);
        visitor.Float(BounceThresholdField, bounceThreshold);
        visitor.Float(SleepThresholdField, stored.sleepThreshold);
        visitor.Float(DefaultContactOffsetField, stored.contactOffset);
        visitor.Int32(SolverIterationCountField, stored.solverIterations);
        visitor.Int32(SolverVelocityIterationCountField, stored.velocityIterations);
        visitor.Bool(QueriesHitBackFacesField, queriesHitBackFaces);
        if (visitor.StoredVersionAtMost(1))
            visitor.Bool(FormerQueriesHitTriggersField, queriesHitTriggers);
        else
            visitor.Bool(QueriesHitTriggersField, queriesHitTriggers);
        visitor.Bool(SceneSwitchAField, sceneSwitchA);
        visitor.Bool(SceneSwitchBField, sceneSwitchB);
        visitor.Align();
        visitor.Int32Array(LayerMatrixField, layerMatrix);
    }
    // The clamped settings travel through a stored copy: reads fill it and AfterFieldsRead
    // applies the setters' rules, so that a field absent from data read by name keeps its value.
    void BeforeRead();
    void AfterFieldsRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        TakeStoredSettings();
    }

private:
    void TakeStoredSettings();
    void ReportLayerRange() const;
    void RefilterLayerShapes(int32_t layer1, int32_t layer2);
    void IssueDeferredReports();
    void WriteBackBodies();
    void EmptyTriggerPairs();

    struct StoredSettings {
        float sleepThreshold = 0.0f;
        float contactOffset = 0.0f;
        int32_t solverIterations = 0;
        int32_t velocityIterations = 0;
    };

    Vector3f gravity{0.0f, Physics3DConstants::DefaultGravityY, 0.0f};
    float sleepThreshold = Physics3DConstants::DefaultSleepThreshold;
    float defaultContactOffset = Physics3DConstants::DefaultContactOffset;
    float bounceThreshold = Physics3DConstants::DefaultBounceThreshold;
    uint8_t queriesHitTriggers = 1;
    uint8_t sceneSwitchA = 0;
    bool transformMessagesEnabled = true;
    ObjectRef defaultMaterial;
    PhysicsMaterial* defaultMaterialObject = nullptr;
    // The trigger pairs wanting stay messages, and the rest.
    TriggerPairMap stayPairs;
    TriggerPairMap otherPairs;
    DynamicArray<TriggerRecord> triggerRecords{LabelPhysics3D};
    // Records are kept for reuse: collisionRecordCount of them belong to the step.
    std::vector<CollisionRecord, StlAllocator<CollisionRecord, LabelPhysics3D>> collisionRecords;
    uint32_t collisionRecordCount = 0;
    DynamicArray<PhysicsSdk::ContactPoint> pointScratch{LabelPhysics3D};
    DynamicArray<int32_t> brokenJoints{LabelPhysics3D};
    PhysicsQuery query;
    int32_t solverIterationCount = Physics3DConstants::DefaultSolverIterations;
    int32_t solverVelocityIterationCount = Physics3DConstants::DefaultSolverVelocityIterations;
    DynamicArray<int32_t> colliderClassIndices{LabelPhysics3D};
    PhysicsList<InterpolationRecord> interpolationList;
    PhysicsList<RigidBody3D> depthBuckets[Physics3DConstants::DepthBucketCount];
    PhysicsList<DeferredReport> deferredReports;
    DynamicArray<uint32_t> layerMatrix{LabelPhysics3D};
    bool interpolationEnabled = false;
    uint8_t sceneSwitchB = 1;
    uint8_t queriesHitBackFaces = 0;
    StoredSettings stored;
    uint32_t stepCount = 0;
};

// Brings a matrix to exactly 32 rows: rows kept, rows beyond 32 dropped, new rows 0xFFFFFFFF.
void NormaliseLayerMatrix(DynamicArray<uint32_t>& matrix);

// The process-wide switch that turns interpolation off for managers made after it is set.
void SetInterpolationOffSwitch(bool off);
