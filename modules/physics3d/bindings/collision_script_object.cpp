// The collision object a script's collision message receives. The record goes to A on side 0
// and to B on side 1; either way the object shows the other side (its body and collider) and
// the contacts as this side meets them: on side 0 the relative velocity is negated and the
// contacts name A then B, on side 1 the normals are negated and the contacts name B then A.

#include "modules/physics3d/bindings/physics_script_classes.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics_event_records.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "scripting/script_api.h"
#include "scripting/script_object_fields.h"
#include "scripting/script_wrapper.h"

ScriptObjectPtr CollisionRecord::ToScriptObject() const
{
    const PhysicsScriptClasses& classes = PhysicsScriptClasses::Get();
    if (classes.collisionClass == nullptr || classes.contactPointClass == nullptr)
        return nullptr;
    const ScriptObjectPtr object = ScriptObject::New(classes.collisionClass);
    if (object == nullptr)
        return nullptr;
    const bool toB = side != 0;
    RigidBody3D* body = toB ? bodyA : bodyB;
    Collider* collider = toB ? colliderA : colliderB;
    const Vector3f velocity = toB ? relativeVelocity : relativeVelocity * -1.0f;

    const uint32_t count = static_cast<uint32_t>(points.size());
    ScriptArrayPtr contacts = ScriptArray::New(classes.contactPointClass, sizeof(ScriptContactPoint), count);
    for (uint32_t index = 0; contacts != nullptr && index < count; ++index) {
        const ContactPointRecord& from = points[index];
        ScriptContactPoint to;
        to.point = from.point;
        to.normal = toB ? from.normal * -1.0f : from.normal;
        const int32_t idA = NativeObject::InstanceIdOrZero(from.colliderA);
        const int32_t idB = NativeObject::InstanceIdOrZero(from.colliderB);
        to.thisColliderId = toB ? idB : idA;
        to.otherColliderId = toB ? idA : idB;
        to.separation = from.separation;
        std::memcpy(ScriptArray::ElementAddress(contacts, index, sizeof(ScriptContactPoint)), &to, sizeof(to));
    }

    const ScriptClassPtr klass = classes.collisionClass;
    ScriptObjectFields::SetReference(object, klass, "rigidbody", ScriptObject::GetOrCreateWrapper(body));
    ScriptObjectFields::SetReference(object, klass, "collider", ScriptObject::GetOrCreateWrapper(collider));
    ScriptObjectFields::SetReference(object, klass, "contacts", reinterpret_cast<ScriptObjectPtr>(contacts));
    ScriptObjectFields::SetValue(object, klass, "relativeVelocity", velocity);
    ScriptObjectFields::SetValue(object, klass, "impulse", impulse);
    return object;
}
