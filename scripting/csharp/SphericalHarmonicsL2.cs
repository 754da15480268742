// What scripts add to a probe: the engine changes the 27 coefficients in place.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public partial struct SphericalHarmonicsL2
    {
        public void Clear() { ClearCoefficients(ref this); }

        // Adds the colour to the first coefficient of each channel.
        public void AddAmbientLight(ColorRGBAf color) { AddAmbient(ref color, ref this); }

        // A light of the colour arriving from the direction, which should be of unit length.
        public void AddDirectionalLight(Vector3f direction, ColorRGBAf color)
        {
            AddDirectional(ref direction, ref color, ref this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ClearCoefficients(ref SphericalHarmonicsL2 coefficients);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void AddAmbient(ref ColorRGBAf color, ref SphericalHarmonicsL2 coefficients);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void AddDirectional(ref Vector3f direction, ref ColorRGBAf color, ref SphericalHarmonicsL2 coefficients);
    }
}
