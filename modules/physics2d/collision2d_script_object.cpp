// The script object of a 2D collision record being delivered (Physics2DWorld's interface
// slot the script message marshalling calls): the body and collider of the side it is
// delivered to, its contact points and the relative velocity, seen from that side. Delivered
// to A's side (perspective 1) the record shows B's body and collider, with the normal from B
// to A.

#include <cstring>

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/contact_tracker2d.h"
#include "modules/physics2d/physics2d_script_classes.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/rigid_body2d.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_wrapper.h"

namespace {

// One contact point as scripts hold it: point, normal, then the two collider references.
struct ContactPoint2DRecord {
    // This layout must match the script side's contact point, because the code below casts array
    // elements to this struct and writes through it directly.
    Vector2f point;
    Vector2f normal;
    void* collider;
    void* otherCollider;
};
// Two Vector2f of 8 bytes each put the first reference at byte 16. With 8-byte pointers the second
// is at 24 and the element is 32 bytes long, the size also passed to the array calls.
static_assert(offsetof(ContactPoint2DRecord, collider) == 16 &&
                  offsetof(ContactPoint2DRecord, otherCollider) == 16 + sizeof(void*) &&
                  sizeof(ContactPoint2DRecord) == 16 + 2 * sizeof(void*),
              "the contact point ends with its two collider references");

// Answers null when the class has no field of that name, so each caller tests the address and
// leaves a missing field alone.
char* FieldAddress(ScriptObjectPtr object, ScriptClassPtr klass, const char* name)
{
    const ScriptFieldPtr field = ScriptClass::FieldByName(klass, name);
    return field != nullptr ? reinterpret_cast<char*>(object) + ScriptField::Offset(field) : nullptr;
}

// References are stored through the runtime's own call and not by a plain pointer write, unlike
// the value fields, which are copied as bytes.
void SetReference(ScriptObjectPtr object, ScriptClassPtr klass, const char* name, ScriptObjectPtr value)
{
    if (char* address = FieldAddress(object, klass, name))
        GetScriptRuntimeApi().SetFieldRef(object, address, value);
}

}  // namespace

// The data is the ContactPair2D that ContactTracker2D::Deliver passes as message payload. Deliver
// sets its perspective just before each send, so the object must be built during that send to show
// the right side. Answers null when the record or either cached class is missing.
void* Physics2DWorld::CollisionScriptObject(const void* data)
{
    const auto* record = static_cast<const ContactPair2D*>(data);
    const Physics2DClassCache& classes = Physics2DClassCache::Get();
    if (record == nullptr || classes.collisionClass == nullptr || classes.contactClass == nullptr)
        return nullptr;
    const bool fromA = record->perspective != 0;
    RigidBody2D* body = fromA ? record->rigidBodyB : record->rigidBodyA;
    Collider2D* collider = fromA ? record->colliderB : record->colliderA;
    Collider2D* other = fromA ? record->colliderA : record->colliderB;
    // The stored relative velocity is B's minus A's. For A's side the sign turns it round, so each
    // receiver sees its own velocity minus the other's: a stored (0, -3) reaches A as (0, 3) and B
    // unchanged.
    const float sign = fromA ? -1.0f : 1.0f;

    ScriptObjectPtr object = ScriptObject::New(classes.collisionClass);
    if (object == nullptr)
        return nullptr;
    // The record has room for two points, so the count is held to 0..2 before it sizes the array
    // and bounds the reads of points.
    const int32_t pointCount = record->pointCount < 0 ? 0 : (record->pointCount > 2 ? 2 : record->pointCount);
    ScriptArrayPtr contacts = ScriptArray::New(classes.contactClass, sizeof(ContactPoint2DRecord), pointCount);
    // Both wrappers are fetched once, ahead of the loop, and shared by all the points and the
    // object's own collider field.
    const ScriptObjectPtr colliderObject = ScriptObject::GetOrCreateWrapper(collider);
    const ScriptObjectPtr otherObject = ScriptObject::GetOrCreateWrapper(other);
    // If the array could not be made, the loop is skipped and the object is still delivered, with
    // null contacts.
    for (int32_t index = 0; contacts != nullptr && index < pointCount; ++index) {
        auto* element = reinterpret_cast<ContactPoint2DRecord*>(
            ScriptArray::ElementAddress(contacts, static_cast<uintptr_t>(index), sizeof(ContactPoint2DRecord)));
        element->point = record->points[index];
        element->normal = Vector2f(record->normal.x * sign, record->normal.y * sign);
        GetScriptRuntimeApi().SetArrayRef(contacts, &element->collider, colliderObject);
        GetScriptRuntimeApi().SetArrayRef(contacts, &element->otherCollider, otherObject);
    }
    SetReference(object, classes.collisionClass, "rigidbody", ScriptObject::GetOrCreateWrapper(body));
    SetReference(object, classes.collisionClass, "collider", colliderObject);
    SetReference(object, classes.collisionClass, "contacts", reinterpret_cast<ScriptObjectPtr>(contacts));
    if (char* velocity = FieldAddress(object, classes.collisionClass, "relativeVelocity")) {
        const Vector2f value(record->relativeVelocity.x * sign, record->relativeVelocity.y * sign);
        // The address is a bare char pointer into the object, so the vector is copied bytewise
        // instead of through a cast pointer.
        std::memcpy(velocity, &value, sizeof(value));
    }
    if (char* enabled = FieldAddress(object, classes.collisionClass, "enabled"))
        *enabled = static_cast<char>(record->enabled != 0 ? 1 : 0);
    return object;
}
