// The particle system component as scripts see it: playback, state, the particles themselves
// and, through its module structs, every setting. The class is partial: the module structs and
// their native calls live in the ParticleSystem*.cs files beside this one. Every native call
// takes the component as its first argument (never as the receiver), so a null or destroyed
// component reaches the engine, which answers as the call's kind says: the value's zero for a
// plain read, a null-reference exception otherwise.
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed partial class ParticleSystem : Component
    {
        // How Stop treats the particles alive: 0 removes them, 1 lets them play out.
        public enum StopBehavior
        {
            StopEmittingAndClear = 0,
            StopEmitting = 1,
        }

        // The trigger lists a trigger module fills while its action for the kind is callback.
        public enum TriggerEventType
        {
            Inside = 0,
            Outside = 1,
            Enter = 2,
            Exit = 3,
        }

        // ---- playback and state ----
        public void Play() { Play(this); }
        public void Stop() { Stop(this, (int)StopBehavior.StopEmitting); }
        public void Stop(StopBehavior behavior) { Stop(this, (int)behavior); }
        public void Pause() { Pause(this); }
        public void Clear() { Clear(this); }
        // Moves the system t seconds on (after a restart with restart set) and leaves it paused.
        public void Simulate(float t, bool restart = true, bool fixedTimeStep = true) { Simulate(this, t, restart, fixedTimeStep); }
        public void Emit(int count) { EmitCount(this, count); }
        // The particle's remaining lifetime is clamped to its start lifetime and its emitter
        // velocity becomes the system's, in the record given too.
        public void Emit(ref Particle particle) { EmitOne(this, ref particle); }
        // count of 0 or below emits nothing; the system's maximum particle count caps the rest.
        public void Emit(ParticleEmitParams parameters, int count) { EmitWithParams(this, ref parameters, count); }

        public bool isPlaying { get { return IsPlaying(this); } }
        public bool isEmitting { get { return IsEmitting(this); } }
        public bool isStopped { get { return IsStopped(this); } }
        public bool isPaused { get { return IsPaused(this); } }
        // Playing, or particles left (EngineObject.IsAlive says whether the component exists).
        public bool IsSystemAlive() { return IsSystemAlive(this); }
        public int particleCount { get { return GetParticleCount(this); } }
        public float time { get { return GetTime(this); } set { SetTime(this, value); } }

        // ---- shortcut properties over the main settings and the start values ----
        public float startDelay { get { return GetStartDelay(this); } set { SetStartDelay(this, value); } }
        public float duration { get { return GetDuration(this); } }
        public float playbackSpeed { get { return GetSimulationSpeed(this); } set { SetSimulationSpeed(this, value); } }
        public bool loop { get { return GetLooping(this); } set { SetLooping(this, value); } }
        // Setting it changes every system of the connected group of systems.
        public bool playOnAwake { get { return GetPlayOnStart(this); } set { SetPlayOnStart(this, value); } }
        public int simulationSpace { get { return GetSimulationSpace(this); } set { SetSimulationSpace(this, value); } }
        public int scalingMode { get { return GetScalingMode(this); } set { SetScalingMode(this, value); } }
        // Setting it turns the automatic seed off.
        public uint randomSeed { get { return GetRandomSeed(this); } set { SetRandomSeed(this, value); } }
        public bool useAutoRandomSeed { get { return GetAutoRandomSeed(this); } set { SetAutoRandomSeed(this, value); } }
        public float startLifetime { get { return GetStartLifetime(this); } set { SetStartLifetime(this, value); } }
        public float startSpeed { get { return GetStartSpeed(this); } set { SetStartSpeed(this, value); } }
        public float startSize { get { return GetStartSize(this); } set { SetStartSize(this, value); } }
        public float startRotation { get { return GetStartRotation(this); } set { SetStartRotation(this, value); } }
        public Vector3f startRotation3D
        {
            get { Vector3f value = new Vector3f(); GetStartRotation3D(this, ref value); return value; }
            set { SetStartRotation3D(this, ref value); }
        }
        // The start colour's colour; its mode and gradients stay as they are.
        public ColorRGBAf startColor
        {
            get { ColorRGBAf value = new ColorRGBAf(); GetStartColor(this, ref value); return value; }
            set { SetStartColor(this, ref value); }
        }
        public float gravityModifier { get { return GetGravityModifier(this); } set { SetGravityModifier(this, value); } }
        public int maxParticles { get { return GetMaxParticles(this); } set { SetMaxParticles(this, value); } }

        // ---- particles and custom data ----
        // Copies the living particles from the first into the array, as many as it holds;
        // answers how many.
        public int GetParticles(Particle[] particles) { return GetParticles(this, particles); }
        // The array's particles replace the living ones (the first size of them when size is
        // between 0 and the array's length).
        public void SetParticles(Particle[] particles, int size = -1) { SetParticles(this, particles, size); }
        // Stream 0 or 1; the list receives one value per living particle.
        public int GetCustomParticleData(List<Vector4f> data, int stream) { return GetCustomData(this, data, stream); }
        public void SetCustomParticleData(List<Vector4f> data, int stream) { SetCustomData(this, data, stream); }
        // The particle's size and colour as it would be drawn now.
        public float GetCurrentSize(ref Particle particle) { return GetCurrentSize(this, ref particle); }
        public Vector3f GetCurrentSize3D(ref Particle particle)
        {
            Vector3f size = new Vector3f();
            GetCurrentSize3D(this, ref particle, ref size);
            return size;
        }
        public ColorRGBA32 GetCurrentColor(ref Particle particle)
        {
            ColorRGBA32 color = new ColorRGBA32();
            GetCurrentColor(this, ref particle, ref color);
            return color;
        }

        // ---- collision events and trigger particles ----
        public int collisionEventCount { get { return GetCollisionEventCount(this); } }
        // The events with the other object's entity, at most the array's length.
        public int GetCollisionEvents(EngineObject other, ParticleCollisionEvent[] events) { return GetCollisionEvents(this, other, events); }
        // The list's count becomes the number of all stored events; the answer is the number of
        // the other object's, copied from the first element on.
        public int GetCollisionEvents(EngineObject other, List<ParticleCollisionEvent> events) { return GetCollisionEventsIntoList(this, other, events); }
        public int GetTriggerParticleCount(TriggerEventType type) { return GetTriggerParticleCount(this, (int)type); }
        public int GetTriggerParticles(TriggerEventType type, List<Particle> particles) { return GetTriggerParticles(this, (int)type, particles); }
        // The list's particles (the first count when count is smaller) replace those listed from
        // offset on; an offset outside the list or a kind outside the four raise.
        public void SetTriggerParticles(TriggerEventType type, List<Particle> particles, int offset = 0, int count = int.MaxValue)
        {
            SetTriggerParticles(this, (int)type, particles, offset, count);
        }
        // The collider of a collision event, while it exists; null for anything that is not a 3D collider.
        public static Component ColliderFromInstanceId(int instanceId) { return GetColliderOfInstanceId(instanceId); }
        public static EngineObject ObjectFromInstanceId(int instanceId) { return GetObjectOfInstanceId(instanceId); }

        // ---- referenced objects ----
        public Transform customSimulationSpace { get { return GetCustomSimulationSpace(this) as Transform; } }
        public Mesh shapeMesh { get { return GetShapeMesh(this) as Mesh; } }
        public Component shapeMeshRenderer { get { return GetShapeMeshRenderer(this) as Component; } }
        public Component shapeSkinnedMeshRenderer { get { return GetShapeSkinnedMeshRenderer(this) as Component; } }
        public EngineObject lightsTemplate { get { return GetLightsTemplate(this); } }
        // Indices below 0 read slot 0 and above 5 slot 5.
        public Transform GetCollisionPlane(int index) { return GetCollisionPlane(this, index) as Transform; }
        public Component GetTriggerCollider(int index) { return GetTriggerCollider(this, index) as Component; }
        public ParticleSystem GetBirthSubEmitter(int n) { return GetBirthSubEmitter(this, n) as ParticleSystem; }
        public ParticleSystem GetCollisionSubEmitter(int n) { return GetCollisionSubEmitter(this, n) as ParticleSystem; }
        public ParticleSystem GetDeathSubEmitter(int n) { return GetDeathSubEmitter(this, n) as ParticleSystem; }
        // An index outside the entries raises.
        public ParticleSystem GetSubEmitterSystem(int index) { return GetSubEmitterAt(this, index) as ParticleSystem; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Play(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Stop(ParticleSystem system, int kind);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Pause(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Clear(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Simulate(ParticleSystem system, float t, bool restart, bool fixedTimeStep);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void EmitCount(ParticleSystem system, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void EmitOne(ParticleSystem system, ref Particle particle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void EmitWithParams(ParticleSystem system, ref ParticleEmitParams parameters, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsPlaying(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsEmitting(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsStopped(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsPaused(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsSystemAlive(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetParticleCount(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetTime(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTime(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartDelay(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartDelay(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDuration(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetSimulationSpeed(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSimulationSpeed(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetLooping(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLooping(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetPlayOnStart(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPlayOnStart(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSimulationSpace(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSimulationSpace(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetScalingMode(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetScalingMode(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern uint GetRandomSeed(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRandomSeed(ParticleSystem system, uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetAutoRandomSeed(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAutoRandomSeed(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartLifetime(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartLifetime(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartSpeed(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSpeed(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartSize(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSize(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartRotation(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartRotation(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartRotation3D(ParticleSystem system, ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartRotation3D(ParticleSystem system, ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartColor(ParticleSystem system, ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartColor(ParticleSystem system, ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetGravityModifier(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGravityModifier(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxParticles(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaxParticles(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetParticles(ParticleSystem system, Particle[] particles);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetParticles(ParticleSystem system, Particle[] particles, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCustomData(ParticleSystem system, List<Vector4f> data, int stream);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCustomData(ParticleSystem system, List<Vector4f> data, int stream);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetCurrentSize(ParticleSystem system, ref Particle particle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCurrentSize3D(ParticleSystem system, ref Particle particle, ref Vector3f size);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCurrentColor(ParticleSystem system, ref Particle particle, ref ColorRGBA32 color);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCollisionEventCount(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCollisionEvents(ParticleSystem system, EngineObject other, ParticleCollisionEvent[] events);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCollisionEventsIntoList(ParticleSystem system, EngineObject other, List<ParticleCollisionEvent> events);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetTriggerParticleCount(ParticleSystem system, int kind);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetTriggerParticles(ParticleSystem system, int kind, List<Particle> particles);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTriggerParticles(ParticleSystem system, int kind, List<Particle> particles, int offset, int count);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern EngineObject GetCustomSimulationSpace(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern EngineObject GetShapeMesh(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern EngineObject GetShapeMeshRenderer(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern EngineObject GetShapeSkinnedMeshRenderer(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetLightsTemplate(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetCollisionPlane(ParticleSystem system, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetTriggerCollider(ParticleSystem system, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetBirthSubEmitter(ParticleSystem system, int n);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetCollisionSubEmitter(ParticleSystem system, int n);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetDeathSubEmitter(ParticleSystem system, int n);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetSubEmitterAt(ParticleSystem system, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetObjectOfInstanceId(int instanceId);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Component GetColliderOfInstanceId(int instanceId);
    }
}
