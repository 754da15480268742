#pragma once
// The fake script runtime with the 2D module's classes, world, settings and native calls: the
// core assembly declares the managed classes the calls build (hit, vector, contact and
// collision records) and the component classes the tests wrap.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "modules/physics2d/area_effectors2d.h"
#include "modules/physics2d/contact_tracker2d.h"
#include "modules/physics2d/distance_joint_components2d.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/physics2d_module.h"
#include "modules/physics2d/physics2d_script_classes.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/physics_material2d.h"
#include "modules/physics2d/polygon_collider2d.h"
#include "modules/physics2d/primitive_colliders2d.h"
#include "modules/physics2d/query_hit2d.h"
#include "objects/object_destruction.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/transform/transform.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace Physics2DBindingsFixture {

constexpr float Inf = std::numeric_limits<float>::infinity();

class Physics2DBindingsTest : public BindingTest {
protected:
    void RegisterMoreClasses() override { Physics2D::RegisterClasses(); }
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        bodyClass = EngineClass("RigidBody2D", component);
        colliderClass = EngineClass("Collider2D", behaviour);
        EngineClass("BoxCollider2D", colliderClass);
        polygonClass = EngineClass("PolygonCollider2D", colliderClass);
        EngineClass("QueryHit2D", nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(QueryHit2D)});
        if (declareVectorClass)
            EngineClass("Vector2f", nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(Vector2f)});
        EngineClass("ContactPoint2D", nullptr,
                    ScriptFakeClassDeclaration{.isValueType = true, .valueSize = 16 + 2 * sizeof(void*)});
        collisionClass = EngineClass("Collision2D", root);
        const ScriptTypePtr reference = ScriptFakeRuntime::TypeOf(root);
        for (const char* field : {"rigidbody", "collider", "contacts", "relativeVelocity", "enabled"})
            fake.AddField(collisionClass, field, reference);
        core->RebuildNativeClassIndex();
        // A cache that the bridge's class-cache build made before these classes existed goes:
        // the next use builds it from them.
        Physics2DClassCache::Free();

        // The module's world, made once its classes are in the registry.
        Physics2D::CreateModuleWorld();
        Physics2DWorldHolder::Destroy();
        Physics2DWorldHolder::Create();
        settings = static_cast<Physics2DSettings*>(
            ProduceObject(&Physics2DSettings::typeRecord, 0, Label50, CreateMode::Normal));
        settings->Reset();
        SetGlobalManager(Physics2DSettings::GlobalManagerSlot, settings);
        settings->OnLoaded(LoadMode::MadeByCode);
        settings->SetGravity(Vector2f());
        Physics2DBindings::RegisterAll();
        reports.Clear();
    }
    void TearDown() override
    {
        // The class cache is the process's and holds this test's fake classes.
        Physics2DClassCache::Free();
        BindingTest::TearDown();
        Physics2D::DestroyModuleWorld();
    }

    Entity* Box(const char* name, const Vector2f& at)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform", "BoxCollider2D"});
        entity->GetTransform()->SetPosition(Vector3f(at.x, at.y, 0.0f));
        return entity;
    }
    static Collider2D* ColliderOf(Entity* entity)
    {
        return static_cast<Collider2D*>(entity->QueryComponentByTypeRange(Collider2D::typeRecord));
    }
    ScriptArrayPtr Array(const char* className, uint32_t length)
    {
        return ScriptArray::New(ScriptCore::FindClass(ScriptCore::CoreAssemblyName, "Engine.Core", className), 0, length);
    }
    static void Step() { Physics2DWorld::Get()->FixedStep(); }

    bool declareVectorClass = true;
    ScriptClassPtr bodyClass = nullptr;
    ScriptClassPtr colliderClass = nullptr;
    ScriptClassPtr polygonClass = nullptr;
    ScriptClassPtr collisionClass = nullptr;
    Physics2DSettings* settings = nullptr;
};

}  // namespace Physics2DBindingsFixture
