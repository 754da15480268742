/*
 * Interpolates a body's motion from its start pose c0, a0 to its end pose c, a, and trims or
 * renormalizes that motion.
 */
#include "modules/physics2d/engine/physics2d_types.h"

Transform2D Sweep2D::TransformAt(float beta) const
{
    Transform2D xf;
    xf.position = (1.0f - beta) * c0 + beta * c;
    xf.rotation.Set((1.0f - beta) * a0 + beta * a);
    // The sweep follows the center, so the rotated localCenter is taken off to reach the body's
    // origin.
    xf.position -= xf.rotation.Apply(localCenter);
    return xf;
}

void Sweep2D::Advance(float alpha)
{
    // startFraction must be below 1. Going from 0.5 to 0.75 gives beta 0.5, half of the remaining
    // motion.
    const float beta = (alpha - startFraction) / (1.0f - startFraction);
    c0 += beta * (c - c0);
    a0 += beta * (a - a0);
    startFraction = alpha;
}

void Sweep2D::Normalize()
{
    // Both angles lose the same whole turns, so the swept rotation stays the same.
    const float d = Physics2DFullTurn * std::floor(a0 / Physics2DFullTurn);
    a0 -= d;
    a -= d;
}
