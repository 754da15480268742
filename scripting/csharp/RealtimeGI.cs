// The realtime global illumination as scripts drive it: two values of the active scene's
// realtime lighting settings, the lighting data manager (which answers false and does nothing
// until the engine has made it) and its debug view.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class RealtimeGI
    {
        // Between 0 and 5; a value outside is clamped with a warning.
        public static float indirectScale { get { return GetIndirectScale(); } set { SetIndirectScale(value); } }
        public static float albedoScale { get { return GetAlbedoScale(); } set { SetAlbedoScale(value); } }
        // Every frame runs the library until its output is complete.
        public static bool synchronousMode { get { return GetSynchronousMode(); } set { SetSynchronousMode(value); } }

        // The renderer's surface emits the colour in place of what its materials draw.
        public static bool SetEmissive(Renderer renderer, ColorRGBAf color) { return SetEmissive(renderer, ref color); }
        public static bool UpdateMaterials(Renderer renderer, Rectf rectangle) { return UpdateMaterialsInRect(renderer, ref rectangle); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetIndirectScale();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIndirectScale(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAlbedoScale();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAlbedoScale(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSynchronousMode();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSynchronousMode(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SetEmissive(Renderer renderer, ref ColorRGBAf color);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool UpdateMaterials(Renderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool UpdateMaterialsInRect(Renderer renderer, ref Rectf rectangle);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UpdateEnvironment();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetRuntimeData();
    }

    // What the debug view shows of the current renderer's system.
    public enum RealtimeGIDebugMode { Albedo = 1, Emission = 2, Output = 3, SecondOutput = 4, Elements = 7 }

    public static class RealtimeGIDebugView
    {
        public static bool enabled { get { return IsEnabled(); } }
        public static bool frozen { get { return IsFrozen(); } }
        public static RealtimeGIDebugMode mode { get { return (RealtimeGIDebugMode)GetMode(); } set { SetMode((int)value); } }

        // On, stepping to the next renderer at its fixed interval.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Enable();
        // Stays on the current renderer.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Freeze();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Disable();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StepSystem(int step);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StepToOtherSystem(int step);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsFrozen();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMode();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMode(int value);
    }
}
