/*
 * Ties curve settings of the particle modules to script calls through one constant table and holds
 * no logic of its own. Each row pairs a script-visible name with an instantiation of
 * ParticleCurveField, which finds the module and the curve from member pointers fixed at compile
 * time. A script's set then runs through ParticleFrame::Write into
 * ParticleMinMaxCurve::FromScript, and a get through ParticleFrame::StructRead into ToScript. The
 * table never changes at run time and is handed out as a span.
 */
#include "modules/particles/scripting/particle_curve_bindings.h"

namespace {

using PS = ParticleSystem;

// Leaves Synchronise at its default of true, so a set through this alias syncs with running jobs
// before it touches the curve. Because the member pointers are template arguments, each pair
// yields its own static Get and Set, whose addresses can go straight into the table. A curve
// member that does not belong to the module's class fails to compile.
template <auto ModuleMember, auto CurveMember>
using Curve = ParticleCurveField<ModuleMember, CurveMember>;

// The start delay is read when the system next plays, never by a running job.
using StartDelay = ParticleCurveField<&PS::main, &MainModule::startDelay, false>;

// Each row expands to two entries, the get before the set. The call name is made by joining string
// literals, so "ForceX" ends in GetForceXCurve and SetForceXCurve, and the first argument has to
// be a literal. The comma inside Curve<...> would split an ordinary macro argument; the macro
// takes the rest as variadic arguments and joins them again. The string may differ from the
// member, as InitialGravityModifier does from gravityScale: renaming a member leaves the script
// calls alone, while editing a string renames both of them.
const NativeCallBinding Calls[] = {
    PARTICLE_CURVE_PROPERTY("MainStartDelay", StartDelay),
    PARTICLE_CURVE_PROPERTY("InitialStartLifetime", Curve<&PS::initial, &InitialModule::lifetime>),
    PARTICLE_CURVE_PROPERTY("InitialStartSpeed", Curve<&PS::initial, &InitialModule::speed>),
    PARTICLE_CURVE_PROPERTY("InitialStartSizeX", Curve<&PS::initial, &InitialModule::sizeX>),
    PARTICLE_CURVE_PROPERTY("InitialStartSizeY", Curve<&PS::initial, &InitialModule::sizeY>),
    PARTICLE_CURVE_PROPERTY("InitialStartSizeZ", Curve<&PS::initial, &InitialModule::sizeZ>),
    PARTICLE_CURVE_PROPERTY("InitialStartRotationX", Curve<&PS::initial, &InitialModule::rotationX>),
    PARTICLE_CURVE_PROPERTY("InitialStartRotationY", Curve<&PS::initial, &InitialModule::rotationY>),
    PARTICLE_CURVE_PROPERTY("InitialStartRotationZ", Curve<&PS::initial, &InitialModule::rotationZ>),
    PARTICLE_CURVE_PROPERTY("InitialGravityModifier", Curve<&PS::initial, &InitialModule::gravityScale>),
    PARTICLE_CURVE_PROPERTY("EmissionRateOverTime", Curve<&PS::emission, &EmissionModule::rateOverTime>),
    PARTICLE_CURVE_PROPERTY("EmissionRateOverDistance", Curve<&PS::emission, &EmissionModule::rateOverDistance>),
    PARTICLE_CURVE_PROPERTY("VelocityOverLifetimeX", Curve<&PS::velocityByAge, &ParticleVelocityOverLifetime::velocityX>),
    PARTICLE_CURVE_PROPERTY("VelocityOverLifetimeY", Curve<&PS::velocityByAge, &ParticleVelocityOverLifetime::velocityY>),
    PARTICLE_CURVE_PROPERTY("VelocityOverLifetimeZ", Curve<&PS::velocityByAge, &ParticleVelocityOverLifetime::velocityZ>),
    PARTICLE_CURVE_PROPERTY("LimitVelocityX", Curve<&PS::velocityLimit, &VelocityLimitModule::limitX>),
    PARTICLE_CURVE_PROPERTY("LimitVelocityY", Curve<&PS::velocityLimit, &VelocityLimitModule::limitY>),
    PARTICLE_CURVE_PROPERTY("LimitVelocityZ", Curve<&PS::velocityLimit, &VelocityLimitModule::limitZ>),
    PARTICLE_CURVE_PROPERTY("LimitVelocityMagnitude", Curve<&PS::velocityLimit, &VelocityLimitModule::limit>),
    PARTICLE_CURVE_PROPERTY("InheritVelocityFactor", Curve<&PS::inheritVelocity, &InheritVelocityModule::velocityCurve>),
    PARTICLE_CURVE_PROPERTY("ForceX", Curve<&PS::force, &ForceModule::x>),
    PARTICLE_CURVE_PROPERTY("ForceY", Curve<&PS::force, &ForceModule::y>),
    PARTICLE_CURVE_PROPERTY("ForceZ", Curve<&PS::force, &ForceModule::z>),
    PARTICLE_CURVE_PROPERTY("SizeOverLifetimeX", Curve<&PS::sizeByAge, &ParticleSizeOverLifetime::sizeX>),
    PARTICLE_CURVE_PROPERTY("SizeOverLifetimeY", Curve<&PS::sizeByAge, &ParticleSizeOverLifetime::sizeY>),
    PARTICLE_CURVE_PROPERTY("SizeOverLifetimeZ", Curve<&PS::sizeByAge, &ParticleSizeOverLifetime::sizeZ>),
    PARTICLE_CURVE_PROPERTY("SizeBySpeedX", Curve<&PS::sizeBySpeed, &ParticleSizeBySpeed::sizeX>),
    PARTICLE_CURVE_PROPERTY("SizeBySpeedY", Curve<&PS::sizeBySpeed, &ParticleSizeBySpeed::sizeY>),
    PARTICLE_CURVE_PROPERTY("SizeBySpeedZ", Curve<&PS::sizeBySpeed, &ParticleSizeBySpeed::sizeZ>),
    PARTICLE_CURVE_PROPERTY("RotationOverLifetimeX", Curve<&PS::angularVelocityByAge, &AngularVelocityByAgeModule::x>),
    PARTICLE_CURVE_PROPERTY("RotationOverLifetimeY", Curve<&PS::angularVelocityByAge, &AngularVelocityByAgeModule::y>),
    PARTICLE_CURVE_PROPERTY("RotationOverLifetimeZ", Curve<&PS::angularVelocityByAge, &AngularVelocityByAgeModule::z>),
    PARTICLE_CURVE_PROPERTY("RotationBySpeedX", Curve<&PS::angularVelocityBySpeed, &AngularVelocityBySpeedModule::x>),
    PARTICLE_CURVE_PROPERTY("RotationBySpeedY", Curve<&PS::angularVelocityBySpeed, &AngularVelocityBySpeedModule::y>),
    PARTICLE_CURVE_PROPERTY("RotationBySpeedZ", Curve<&PS::angularVelocityBySpeed, &AngularVelocityBySpeedModule::z>),
    PARTICLE_CURVE_PROPERTY("NoiseStrengthX", Curve<&PS::curlNoise, &CurlNoiseModule::amplitudeX>),
    PARTICLE_CURVE_PROPERTY("NoiseStrengthY", Curve<&PS::curlNoise, &CurlNoiseModule::amplitudeY>),
    PARTICLE_CURVE_PROPERTY("NoiseStrengthZ", Curve<&PS::curlNoise, &CurlNoiseModule::amplitudeZ>),
    PARTICLE_CURVE_PROPERTY("NoiseScrollSpeed", Curve<&PS::curlNoise, &CurlNoiseModule::scrollRate>),
    PARTICLE_CURVE_PROPERTY("NoiseRemapX", Curve<&PS::curlNoise, &CurlNoiseModule::remapCurveX>),
    PARTICLE_CURVE_PROPERTY("NoiseRemapY", Curve<&PS::curlNoise, &CurlNoiseModule::remapCurveY>),
    PARTICLE_CURVE_PROPERTY("NoiseRemapZ", Curve<&PS::curlNoise, &CurlNoiseModule::remapCurveZ>),
    PARTICLE_CURVE_PROPERTY("CollisionDampen", Curve<&PS::collision, &ParticleCollision::dampen>),
    PARTICLE_CURVE_PROPERTY("CollisionBounce", Curve<&PS::collision, &ParticleCollision::bounce>),
    PARTICLE_CURVE_PROPERTY("CollisionLifetimeLoss", Curve<&PS::collision, &ParticleCollision::lifetimeLoss>),
    PARTICLE_CURVE_PROPERTY("TextureSheetFrameOverTime", Curve<&PS::spriteFrame, &ParticleTextureSheet::frameOverTime>),
    PARTICLE_CURVE_PROPERTY("TextureSheetStartFrame", Curve<&PS::spriteFrame, &ParticleTextureSheet::startFrame>),
    PARTICLE_CURVE_PROPERTY("LightsRange", Curve<&PS::lights, &ParticleLightModule::rangeCurve>),
    PARTICLE_CURVE_PROPERTY("LightsIntensity", Curve<&PS::lights, &ParticleLightModule::intensityCurve>),
    PARTICLE_CURVE_PROPERTY("TrailsLifetime", Curve<&PS::trail, &ParticleTrails::trailLifetime>),
    PARTICLE_CURVE_PROPERTY("TrailsWidthOverTrail", Curve<&PS::trail, &ParticleTrails::widthOverTrail>),
};

}  // namespace

namespace ParticleCurveBindings {
// The leading :: is needed, since a plain Calls inside this namespace names this function and not
// the table. The table has static storage duration, so the span stays valid after the return, and
// its length comes from the array type, so a new row needs no count changed here.
std::span<const NativeCallBinding> Calls() { return ::Calls; }
}  // namespace ParticleCurveBindings
