#pragma once
// The raw-Bullet baselines' static scene: boxes of one shared shape added to a collision world
// as static objects that collide with everything but other statics, and taken out again.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

#include "math/vector3.h"

// count boxes of the shape at centre (i) each; the caller keeps the shape alive.
template <class CentreOf>
std::vector<btCollisionObject*> AddStaticBulletBoxes(btCollisionWorld& world, btCollisionShape& shape, int32_t count,
                                                     CentreOf centreOf)
{
    std::vector<btCollisionObject*> objects;
    for (int32_t i = 0; i < count; ++i) {
        auto* object = new btCollisionObject();
        object->setCollisionShape(&shape);
        const Vector3f c = centreOf(i);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
        world.addCollisionObject(object, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        objects.push_back(object);
    }
    world.updateAabbs();
    return objects;
}

inline void RemoveStaticBulletBoxes(btCollisionWorld& world, const std::vector<btCollisionObject*>& objects)
{
    for (btCollisionObject* object : objects) {
        world.removeCollisionObject(object);
        delete object;
    }
}
