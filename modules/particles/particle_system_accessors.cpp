// The settings scripts and animated properties read and write one at a time. Setters store
// the value as given unless noted; those of the start lifetime, speed and gravity scale also
// suspend closed-form simulation until the next restart.

#include <cmath>

#include "modules/particles/particle_system.h"

void ParticleSystem::SetDuration(float value)
{
    // A duration of 0 would divide the rate time, the wrap and the pre-warm's cycle count by
    // zero: it keeps the bounds the stored form is clamped to, NaN taking the lower one.
    if (!(value >= MainModule::MinDuration))
        value = MainModule::MinDuration;
    main->duration = std::fmin(value, MainModule::MaxDuration);
}

void ParticleSystem::SetRandomSeed(int32_t seed)
{
    main->randomSeed = seed;
    main->autoRandomSeed = 0;
}

void ParticleSystem::SetStartDelay(float seconds) { main->startDelay.SetScalar(seconds); }

void ParticleSystem::SetStartLifetime(float seconds)
{
    state->proceduralSuspended = true;
    initial->lifetime.SetScalar(seconds);
}

void ParticleSystem::SetStartSpeed(float speed)
{
    state->proceduralSuspended = true;
    initial->speed.SetScalar(speed);
}

void ParticleSystem::SetGravityScale(float scale)
{
    state->proceduralSuspended = true;
    initial->gravityScale.SetScalar(scale);
}

void ParticleSystem::SetStartSize(float size) { initial->sizeX.SetScalar(size); }

void ParticleSystem::SetStartRotation(float radians) { initial->rotationZ.SetScalar(radians); }

void ParticleSystem::SetStartRotation3D(const float (&radians)[3])
{
    initial->rotationX.SetScalar(radians[0]);
    initial->rotationY.SetScalar(radians[1]);
    initial->rotationZ.SetScalar(radians[2]);
}

void ParticleSystem::GetStartColor(float (&out)[4]) const
{
    const ColorRGBA32& color = initial->startColor.maxColor;
    out[0] = float(color.r) / 255.0f;
    out[1] = float(color.g) / 255.0f;
    out[2] = float(color.b) / 255.0f;
    out[3] = float(color.a) / 255.0f;
}

void ParticleSystem::GetSpriteFrameCounts(int32_t& x, int32_t& y) const
{
    x = spriteFrame->IsEnabled() ? spriteFrame->tilesX : 1;
    y = spriteFrame->IsEnabled() ? spriteFrame->tilesY : 1;
}

void ParticleSystem::ReleaseSceneResources()
{
    // Out of the list, the mesh could go without telling the shape: it is forgotten too, and
    // the next emission pass finds it again.
    shape.UnlinkFromMesh();
    shape.ForgetMesh();
    lights->DestroyAllLights();
}
