// The script loops of the particle call benchmarks: the whole particle set copied out and back
// in through one call each, and a float module setting written many times beside an empty
// native call that takes the same arguments. Each answers the work done, or -1 when a
// generation-0 collection ran during it.
using System;
using System.Runtime.CompilerServices;
using Engine.Core;

namespace EngineBench.Particles
{
    public static class Loops
    {
        static ParticleSystem target;
        static Particle[] particles;

        public static void SetTarget(ParticleSystem system, int count)
        {
            target = system;
            particles = new Particle[count];
            for (int i = 0; i < count; ++i) {
                particles[i].position = new Vector3f(i, 0, 0);
                particles[i].startSize = 1;
                particles[i].startLifetime = 1000;
                particles[i].remainingLifetime = 1000;
            }
        }

        public static int GetParticles() { return target.GetParticles(particles); }

        public static int SetParticles()
        {
            target.SetParticles(particles, particles.Length);
            return target.particleCount;
        }

        public static int SetDampen(int count)
        {
            ParticleVelocityLimitModule limit = target.velocityLimit;
            int before = GC.CollectionCount(0);
            for (int i = 0; i < count; ++i)
                limit.dampen = i;
            return GC.CollectionCount(0) == before ? count : -1;
        }

        public static int EmptyCalls(int count)
        {
            ParticleSystem system = target;
            int before = GC.CollectionCount(0);
            for (int i = 0; i < count; ++i)
                Empty(system, i);
            return GC.CollectionCount(0) == before ? count : -1;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Empty(ParticleSystem system, float value);
    }
}
