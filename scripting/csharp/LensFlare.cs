// The lens flare as scripts see it: a flare asset drawn at its entity (or, when directional,
// against its forward axis) with a colour, brightness and fade speed. Settings changed while the
// component is disabled reach its flare when it is enabled.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    // A flare asset: the elements a lens flare draws.
    public sealed class Flare : EngineObject
    {
        Flare() { }
    }

    public sealed class LensFlare : Behaviour
    {
        LensFlare() { }

        public Flare flare { get { return GetFlare(); } set { SetFlare(value); } }
        public ColorRGBAf color { get { ColorRGBAf value; GetColor(out value); return value; } set { SetColor(ref value); } }
        public float brightness { set { SetBrightness(value); } }
        public float fadeSpeed { set { SetFadeSpeed(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Flare GetFlare();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFlare(Flare flare);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBrightness(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFadeSpeed(float value);
    }
}
