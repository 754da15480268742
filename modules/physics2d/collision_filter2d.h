#pragma once
// Physics2D::CollisionFilter2D: the engine world's pair filter. It decides, before the
// engine makes a contact between two parts, whether their colliders may collide at all:
// both enabled and active, the body-type rule (two bodies that are not dynamic meet only
// through a trigger or a kinematic body with full contacts), the layer matrix of the
// settings (or, for a collider used by an effector that uses its collider mask, that mask)
// and the ignored collider pairs, cheapest test first. It lives in the module's
// namespace because the engine's part filter record already carries the bare name.

#include "modules/physics2d/engine/world2d.h"

namespace Physics2D {

class CollisionFilter2D final : public PairFilter2D {
public:
    bool Accepts(const BodyPart2D& partA, const BodyPart2D& partB) const override { return ShouldCollide(partA, partB); }
    static bool ShouldCollide(const BodyPart2D& partA, const BodyPart2D& partB);
};

}  // namespace Physics2D
