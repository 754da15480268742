#pragma once
// RayHitRecord: what a 3D query hit, in the order scripts see it (their copy holds the
// collider's script wrapper where this one holds the collider).

#include <cstdint>

#include "math/vector3.h"

class Collider;

struct RayHitRecord {
    Vector3f point{0.0f, 0.0f, 0.0f};   // world position of the hit
    Vector3f normal{0.0f, 0.0f, 0.0f};  // world surface normal there
    int32_t triangleIndex = -1;         // in the source mesh's triangle order; -1 off triangle meshes
    float distance = 0.0f;              // from the ray's or sweep's start
    float u = 0.0f;                     // barycentric coordinates of a ray hit on a triangle
    float v = 0.0f;
    Collider* collider = nullptr;
};
