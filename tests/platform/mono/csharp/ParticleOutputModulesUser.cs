// The collision, trigger, sub-emitter, texture-sheet, light and trail modules as a script
// reaches them: through the component's module structs, on a live and on a destroyed system.
using System;
using System.Globalization;
using Engine.Core;

namespace EngineTests.ParticleOutputModules
{
    public static class ModuleBindingCases
    {
        static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string Text(ColorRGBAf c) { return Text(c.r) + "," + Text(c.g) + "," + Text(c.b) + "," + Text(c.a); }

        // Planes 7 and -1 and collider 2 set to the transform; whole numbers that pass as floats;
        // a layer mask of every bit; a light share above 1, kept as given.
        public static string SlotsAndNumbers(ParticleSystem system, Transform plane)
        {
            ParticleCollisionModule collision = system.collision;
            collision.SetPlane(7, plane);
            collision.SetPlane(-1, plane);
            system.trigger.SetCollider(2, plane);
            ParticleTextureSheetModule sheet = system.textureSheetAnimation;
            sheet.cycleCount = 16777217;
            sheet.numTilesX = 4;
            ParticleTrailsModule trails = system.trails;
            trails.textureMode = 3;
            collision.enabled = true;
            collision.collidesWith = -1;
            ParticleLightsModule lights = system.lights;
            lights.ratio = 2;
            return sheet.cycleCount + " " + sheet.numTilesX + " " + trails.textureMode + " " + collision.enabled + " " +
                   collision.collidesWith + " " + Text(lights.ratio);
        }

        // Two colours into the trail's colour over the trail, read back into a fresh record.
        public static string TrailGradient(ParticleSystem system)
        {
            ParticleTrailsModule trails = system.trails;
            trails.colorOverTrail = new MinMaxGradient(new ColorRGBAf(1, 0, 0, 1), new ColorRGBAf(0, 0, 1, 0));
            MinMaxGradient read = trails.colorOverTrail;
            return read.mode + " " + Text(read.minColor) + " " + Text(read.maxColor);
        }

        // The placeholder list, the refusals of an index and of a null system, then three
        // entries of which the middle one is removed.
        public static string SubEmitterList(ParticleSystem system, ParticleSystem child)
        {
            ParticleSubEmittersModule subEmitters = system.subEmitters;
            string text = subEmitters.subEmittersCount.ToString();
            try {
                subEmitters.GetSubEmitterKind(0);
                text += " | no exception";
            } catch (IndexOutOfRangeException e) {
                text += " | " + e.Message;
            }
            try {
                subEmitters.AddSubEmitter(null, ParticleSubEmitterKind.Birth, ParticleSubEmitterInherit.Nothing);
                text += " | no exception";
            } catch (NullReferenceException e) {
                text += " | " + e.Message;
            }
            subEmitters.AddSubEmitter(child, ParticleSubEmitterKind.Birth, ParticleSubEmitterInherit.Color);
            subEmitters.AddSubEmitter(child, ParticleSubEmitterKind.Collision, ParticleSubEmitterInherit.Size);
            subEmitters.AddSubEmitter(child, ParticleSubEmitterKind.Death, ParticleSubEmitterInherit.Rotation);
            subEmitters.RemoveSubEmitter(1);
            text += " | " + subEmitters.subEmittersCount;
            for (int i = 0; i < subEmitters.subEmittersCount; ++i)
                text += " " + subEmitters.GetSubEmitterKind(i) + ":" + subEmitters.GetSubEmitterInherit(i);
            return text;
        }

        static string Raised(Action action)
        {
            try {
                action();
                return "none";
            } catch (NullReferenceException e) {
                return e.Message;
            }
        }

        // Reads give zero; writes and the gradient read raise the null-reference exception, the
        // slot write and the sub-emitter calls without the particle message.
        public static string DestroyedSystem(ParticleSystem gone)
        {
            string text = gone.collision.enabled + " " + gone.textureSheetAnimation.cycleCount + " " +
                          gone.subEmitters.subEmittersCount + " " + Text(gone.trails.ratio);
            text += " | " + Raised(() => { ParticleTrailsModule trails = gone.trails; trails.ratio = 1; });
            text += " | " + Raised(() => gone.trails.colorOverLifetime.mode.ToString());
            string slot = Raised(() => gone.collision.SetPlane(0, null));
            string entry = Raised(() => gone.subEmitters.GetSubEmitterKind(0));
            text += " | " + (slot != "none" && slot == entry && !slot.Contains("particle system"));
            return text;
        }
    }
}
