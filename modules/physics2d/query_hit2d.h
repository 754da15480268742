#pragma once
// QueryHit2D: one hit of a 2D query, the record that the script arrays copy element by
// element. The collider reference is a pointer, so the record is 40 bytes here with the
// reference at offset 32.

#include <cstddef>

#include "math/vector2.h"

class Collider2D;

struct QueryHit2D {
    Vector2f centroid;  // where the query shape's centre was at the hit (rays: the hit point)
    Vector2f point;     // the contact point on the hit collider
    Vector2f normal;    // away from the hit collider, toward the query
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};

static_assert(offsetof(QueryHit2D, centroid) == 0 && offsetof(QueryHit2D, point) == 8 &&
                  offsetof(QueryHit2D, normal) == 16 && offsetof(QueryHit2D, distance) == 24 &&
                  offsetof(QueryHit2D, fraction) == 28 && offsetof(QueryHit2D, collider) == 32,
              "the hit record's fields keep their offsets");
static_assert(sizeof(QueryHit2D) == 32 + sizeof(void*), "the hit record ends with its collider reference");
