// The whole curves of the particle settings, one get and one set per setting. The module
// structs of the component read and write them; the component is passed first so that a null
// or destroyed one reaches the engine, which answers it as the setting's frame says. The engine
// stores what a set gives as it is, until the system's settings are next loaded.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed partial class ParticleSystem
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetMainStartDelayCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetMainStartDelayCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInitialStartLifetimeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartLifetimeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInitialStartSpeedCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartSpeedCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInitialStartSizeXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartSizeXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInitialStartSizeYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartSizeYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInitialStartSizeZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartSizeZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInitialStartRotationXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartRotationXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInitialStartRotationYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartRotationYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInitialStartRotationZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartRotationZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInitialGravityModifierCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialGravityModifierCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetEmissionRateOverTimeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetEmissionRateOverTimeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetEmissionRateOverDistanceCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetEmissionRateOverDistanceCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetVelocityOverLifetimeXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityOverLifetimeXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetVelocityOverLifetimeYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityOverLifetimeYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetVelocityOverLifetimeZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityOverLifetimeZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetLimitVelocityXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLimitVelocityXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetLimitVelocityYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLimitVelocityYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetLimitVelocityZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLimitVelocityZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetLimitVelocityMagnitudeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLimitVelocityMagnitudeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInheritVelocityFactorCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInheritVelocityFactorCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetForceXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetForceXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetForceYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetForceYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetForceZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetForceZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetSizeOverLifetimeXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeOverLifetimeXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetSizeOverLifetimeYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeOverLifetimeYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetSizeOverLifetimeZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeOverLifetimeZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetSizeBySpeedXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeBySpeedXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetSizeBySpeedYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeBySpeedYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetSizeBySpeedZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeBySpeedZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetRotationOverLifetimeXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationOverLifetimeXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetRotationOverLifetimeYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationOverLifetimeYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetRotationOverLifetimeZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationOverLifetimeZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetRotationBySpeedXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationBySpeedXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetRotationBySpeedYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationBySpeedYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetRotationBySpeedZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationBySpeedZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetNoiseStrengthXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseStrengthXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetNoiseStrengthYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseStrengthYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetNoiseStrengthZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseStrengthZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetNoiseScrollSpeedCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseScrollSpeedCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetNoiseRemapXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseRemapXCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetNoiseRemapYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseRemapYCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetNoiseRemapZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseRemapZCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetCollisionDampenCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetCollisionDampenCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetCollisionBounceCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetCollisionBounceCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetCollisionLifetimeLossCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetCollisionLifetimeLossCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetTextureSheetFrameOverTimeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetTextureSheetFrameOverTimeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetTextureSheetStartFrameCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetTextureSheetStartFrameCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetLightsRangeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLightsRangeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetLightsIntensityCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLightsIntensityCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetTrailsLifetimeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetTrailsLifetimeCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetTrailsWidthOverTrailCurve(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetTrailsWidthOverTrailCurve(ParticleSystem system, ref MinMaxCurve curve);
    }
}
