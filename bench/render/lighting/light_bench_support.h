#pragma once
// The engine as far as the light benchmarks need it, once per process: the object system with
// the core and render classes, the message matrix and the class callbacks (the render settings'
// Initialise makes LightList); lights on active entities with a transform; and the camera the
// culling benchmarks look through (at the origin down -z, 90 degrees, square, near 0.1, far 100)
// with its six planes.

#include <vector>

#include "bench/main_thread_memory.h"
#include "core/containers/common_string_set.h"
#include "math/matrix4x4.h"
#include "math/plane.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/native_object_internal.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "render/camera_culling_state.h"
#include "render/lighting/light.h"
#include "render/render_classes.h"

inline void StartLightBench()
{
    static const bool started = [] {
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRenderClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        return true;
    }();
    (void)started;
}

template <class T>
T* ProduceBenchObject()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

// Lights a benchmark made, with the ids of every object made for them.
struct BenchLights {
    std::vector<Light*> lights;
    std::vector<int32_t> objectIds;

    // A reset light of the type on an active entity at the position, with its range.
    Light* Add(LightType type, const Vector3f& position, float range);
    // Destroys the lights, their transforms and entities, in that order.
    void Destroy()
    {
        for (const int32_t id : objectIds)
            DestroyObjectById(id);
        objectIds.clear();
        lights.clear();
    }
    ~BenchLights() { Destroy(); }
};

inline Light* BenchLights::Add(LightType type, const Vector3f& position, float range)
{
    Entity* entity = ProduceBenchObject<Entity>();
    entity->SetActive(true);
    Transform* transform = ProduceBenchObject<Transform>();
    transform->Reset();
    entity->AddComponentInternal(transform);
    transform->SetPosition(position);
    Light* light = ProduceBenchObject<Light>();
    light->Reset();
    entity->AddComponentInternal(light);
    light->SetType(static_cast<int32_t>(type));
    light->SetRange(range);
    light->OnTransformChanged();
    lights.push_back(light);
    objectIds.insert(objectIds.end(), {light->GetInstanceId(), transform->GetInstanceId(), entity->GetInstanceId()});
    return light;
}

inline CameraCullingState BenchCamera()
{
    CameraCullingState state;
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 100.0f);
    state.worldToClip = projection;
    // The six planes of the clip matrix, normalised, facing inwards.
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t row = i / 2;
        const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
        const Matrix4x4f& m = state.worldToClip;
        const Vector3f n(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1),
                         m.Get(3, 2) + sign * m.Get(row, 2));
        const float d = m.Get(3, 3) + sign * m.Get(row, 3);
        const float length = Magnitude(n);
        state.planes[i] = Plane(n / length, d / length);
    }
    state.planeCount = 6;
    state.forward = Vector3f(0, 0, -1);
    state.nearDistance = 0.1f;
    state.farDistance = 100.0f;
    state.shadowDistance = 50.0f;
    return state;
}
