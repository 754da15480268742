#pragma once
// The bounds of an entity's renderer (its first component of the Renderer class or one
// derived from it): in world space, and in the frame of the renderer's render transform.
// Both answer false with the zero box when the entity has no renderer or the box has no
// extent. Main thread.

#include "math/aabb.h"

class Entity;

bool GetRendererWorldAABB(const Entity& entity, AABB& out);
bool GetRendererBoundsForObject(const Entity& entity, AABB& out);
