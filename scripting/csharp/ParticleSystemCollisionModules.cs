// The collision, trigger and sub-emitter settings of a particle system, read and changed one
// value at a time. Each module is a small struct over its system: copying it copies only the
// reference, and every property goes straight to the engine's module.
//
// A system that was destroyed reads as zero or false; writing to it raises
// NullReferenceException. Nothing is validated when written: out-of-range values stay as given
// until the system's data is next loaded.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public partial class ParticleSystem
    {
        public ParticleCollisionModule collision { get { return new ParticleCollisionModule(this); } }
        public ParticleTriggerModule trigger { get { return new ParticleTriggerModule(this); } }
        public ParticleSubEmittersModule subEmitters { get { return new ParticleSubEmittersModule(this); } }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetCollisionEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetCollisionType(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionType(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetCollisionMode(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionMode(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetCollisionDampenScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionDampenScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetCollisionBounceScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionBounceScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetCollisionLifetimeLossScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionLifetimeLossScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetCollisionMinKillSpeed(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionMinKillSpeed(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetCollisionMaxKillSpeed(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionMaxKillSpeed(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetCollisionRadiusScale(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionRadiusScale(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetCollisionCollidesWith(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionCollidesWith(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetCollisionCollideWithDynamic(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionCollideWithDynamic(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetCollisionAcceptStartOverlaps(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionAcceptStartOverlaps(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetCollisionMaxShapes(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionMaxShapes(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetCollisionQuality(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionQuality(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetCollisionCellSize(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionCellSize(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetCollisionSendEvents(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionSendEvents(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetCollisionPlane(ParticleSystem system, int index, Transform plane);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetTriggerEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTriggerEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTriggerInsideAction(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTriggerInsideAction(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTriggerOutsideAction(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTriggerOutsideAction(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTriggerEnterAction(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTriggerEnterAction(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTriggerExitAction(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTriggerExitAction(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetTriggerRadiusScale(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTriggerRadiusScale(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTriggerCollider(ParticleSystem system, int index, Component collider);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetSubEmittersEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetSubEmittersEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetSubEmittersCount(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetSubEmittersBirthEmitter(ParticleSystem system, int position, ParticleSystem emitter);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetSubEmittersCollisionEmitter(ParticleSystem system, int position, ParticleSystem emitter);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetSubEmittersDeathEmitter(ParticleSystem system, int position, ParticleSystem emitter);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SubEmittersAdd(ParticleSystem system, ParticleSystem emitter, int kind, int inherit);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SubEmittersRemove(ParticleSystem system, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetSubEmittersEntryEmitter(ParticleSystem system, int index, ParticleSystem emitter);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetSubEmittersEntryKind(ParticleSystem system, int index, int kind);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetSubEmittersEntryInherit(ParticleSystem system, int index, int inherit);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetSubEmittersEntryKind(ParticleSystem system, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetSubEmittersEntryInherit(ParticleSystem system, int index);
    }

    // Collision with up to six planes (transforms whose up side is open) or with the physics world.
    public struct ParticleCollisionModule
    {
        // The planes and colliders a module holds.
        public const int MaxPlaneCount = 6;

        readonly ParticleSystem system;

        internal ParticleCollisionModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetCollisionEnabled(system); } set { ParticleSystem.SetCollisionEnabled(system, value); } }
        // 0 planes, 1 the physics world.
        public int type { get { return ParticleSystem.GetCollisionType(system); } set { ParticleSystem.SetCollisionType(system, value); } }
        // 0 the 3D world, 1 the 2D world.
        public int mode { get { return ParticleSystem.GetCollisionMode(system); } set { ParticleSystem.SetCollisionMode(system, value); } }
        public MinMaxCurve dampen
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetCollisionDampenCurve(system, ref value); return value; }
            set { ParticleSystem.SetCollisionDampenCurve(system, ref value); }
        }
        public MinMaxCurve bounce
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetCollisionBounceCurve(system, ref value); return value; }
            set { ParticleSystem.SetCollisionBounceCurve(system, ref value); }
        }
        public MinMaxCurve lifetimeLoss
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetCollisionLifetimeLossCurve(system, ref value); return value; }
            set { ParticleSystem.SetCollisionLifetimeLossCurve(system, ref value); }
        }
        public float dampenScalar { get { return ParticleSystem.GetCollisionDampenScalar(system); } set { ParticleSystem.SetCollisionDampenScalar(system, value); } }
        public float bounceScalar { get { return ParticleSystem.GetCollisionBounceScalar(system); } set { ParticleSystem.SetCollisionBounceScalar(system, value); } }
        public float lifetimeLossScalar { get { return ParticleSystem.GetCollisionLifetimeLossScalar(system); } set { ParticleSystem.SetCollisionLifetimeLossScalar(system, value); } }
        public float minKillSpeed { get { return ParticleSystem.GetCollisionMinKillSpeed(system); } set { ParticleSystem.SetCollisionMinKillSpeed(system, value); } }
        public float maxKillSpeed { get { return ParticleSystem.GetCollisionMaxKillSpeed(system); } set { ParticleSystem.SetCollisionMaxKillSpeed(system, value); } }
        public float radiusScale { get { return ParticleSystem.GetCollisionRadiusScale(system); } set { ParticleSystem.SetCollisionRadiusScale(system, value); } }
        // The layer mask of the world colliders particles meet, one bit a layer.
        public int collidesWith { get { return ParticleSystem.GetCollisionCollidesWith(system); } set { ParticleSystem.SetCollisionCollidesWith(system, value); } }
        public bool collideWithDynamic { get { return ParticleSystem.GetCollisionCollideWithDynamic(system); } set { ParticleSystem.SetCollisionCollideWithDynamic(system, value); } }
        public bool acceptStartOverlaps { get { return ParticleSystem.GetCollisionAcceptStartOverlaps(system); } set { ParticleSystem.SetCollisionAcceptStartOverlaps(system, value); } }
        public int maxCollisionShapes { get { return ParticleSystem.GetCollisionMaxShapes(system); } set { ParticleSystem.SetCollisionMaxShapes(system, value); } }
        public int quality { get { return ParticleSystem.GetCollisionQuality(system); } set { ParticleSystem.SetCollisionQuality(system, value); } }
        public float cellSize { get { return ParticleSystem.GetCollisionCellSize(system); } set { ParticleSystem.SetCollisionCellSize(system, value); } }
        public bool sendCollisionEvents { get { return ParticleSystem.GetCollisionSendEvents(system); } set { ParticleSystem.SetCollisionSendEvents(system, value); } }

        // Plane slot index, 0 to 5: an index below 0 sets slot 0 and one above 5 slot 5. A null
        // transform empties the slot.
        public void SetPlane(int index, Transform plane) { ParticleSystem.SetCollisionPlane(system, index, plane); }
    }

    // Tests the particles against up to six trigger colliders and acts on four kinds of event.
    public struct ParticleTriggerModule
    {
        // What an event does to a particle: 0 nothing, 1 kills it, 2 lists it for the script.
        public const int Ignore = 0;
        public const int Kill = 1;
        public const int Callback = 2;

        readonly ParticleSystem system;

        internal ParticleTriggerModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetTriggerEnabled(system); } set { ParticleSystem.SetTriggerEnabled(system, value); } }
        public int inside { get { return ParticleSystem.GetTriggerInsideAction(system); } set { ParticleSystem.SetTriggerInsideAction(system, value); } }
        public int outside { get { return ParticleSystem.GetTriggerOutsideAction(system); } set { ParticleSystem.SetTriggerOutsideAction(system, value); } }
        public int enter { get { return ParticleSystem.GetTriggerEnterAction(system); } set { ParticleSystem.SetTriggerEnterAction(system, value); } }
        public int exit { get { return ParticleSystem.GetTriggerExitAction(system); } set { ParticleSystem.SetTriggerExitAction(system, value); } }
        public float radiusScale { get { return ParticleSystem.GetTriggerRadiusScale(system); } set { ParticleSystem.SetTriggerRadiusScale(system, value); } }

        // Collider slot index, clamped to 0 to 5 as the planes of the collision module are.
        public void SetCollider(int index, Component collider) { ParticleSystem.SetTriggerCollider(system, index, collider); }
    }

    // When a sub-emitter emits from its parent's particles.
    public enum ParticleSubEmitterKind
    {
        Birth = 0,
        Collision = 1,
        Death = 2,
    }

    // Which values of the parent particle the new particles take over.
    [Flags]
    public enum ParticleSubEmitterInherit
    {
        Nothing = 0,
        Color = 1,
        Size = 2,
        Rotation = 4,
    }

    // The child systems that emit from this system's particles. Entries count from 0 over the
    // whole list; the birth, collision and death setters count only the entries of their kind
    // and append one when there are not that many. An index outside the list raises
    // IndexOutOfRangeException.
    public struct ParticleSubEmittersModule
    {
        readonly ParticleSystem system;

        internal ParticleSubEmittersModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetSubEmittersEnabled(system); } set { ParticleSystem.SetSubEmittersEnabled(system, value); } }
        // A list whose only entry names no live system counts 0.
        public int subEmittersCount { get { return ParticleSystem.GetSubEmittersCount(system); } }

        public void SetBirth(int position, ParticleSystem emitter) { ParticleSystem.SetSubEmittersBirthEmitter(system, position, emitter); }
        public void SetCollision(int position, ParticleSystem emitter) { ParticleSystem.SetSubEmittersCollisionEmitter(system, position, emitter); }
        public void SetDeath(int position, ParticleSystem emitter) { ParticleSystem.SetSubEmittersDeathEmitter(system, position, emitter); }
        // A null emitter raises NullReferenceException.
        public void AddSubEmitter(ParticleSystem emitter, ParticleSubEmitterKind kind, ParticleSubEmitterInherit inherit)
        {
            ParticleSystem.SubEmittersAdd(system, emitter, (int)kind, (int)inherit);
        }
        // The entries behind the index move one place forward.
        public void RemoveSubEmitter(int index) { ParticleSystem.SubEmittersRemove(system, index); }
        public void SetSubEmitterSystem(int index, ParticleSystem emitter) { ParticleSystem.SetSubEmittersEntryEmitter(system, index, emitter); }
        public void SetSubEmitterKind(int index, ParticleSubEmitterKind kind) { ParticleSystem.SetSubEmittersEntryKind(system, index, (int)kind); }
        public void SetSubEmitterInherit(int index, ParticleSubEmitterInherit inherit) { ParticleSystem.SetSubEmittersEntryInherit(system, index, (int)inherit); }
        public ParticleSubEmitterKind GetSubEmitterKind(int index) { return (ParticleSubEmitterKind)ParticleSystem.GetSubEmittersEntryKind(system, index); }
        public ParticleSubEmitterInherit GetSubEmitterInherit(int index) { return (ParticleSubEmitterInherit)ParticleSystem.GetSubEmittersEntryInherit(system, index); }
    }
}
