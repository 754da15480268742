// The engine's clocks, in seconds. Inside the fixed-step pass time and deltaTime are those of
// the fixed steps, elsewhere those of the frame.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class Time
    {
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetTimeSinceLevelLoad();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDeltaTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFixedTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetUnscaledTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetUnscaledDeltaTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFixedDeltaTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFixedDeltaTime(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMaximumDeltaTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaximumDeltaTime(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetSmoothDeltaTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMaximumParticleDeltaTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaximumParticleDeltaTime(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetTimeScale();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTimeScale(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetFrameCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRenderedFrameCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRealtimeSinceStartup();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCaptureFramerate();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCaptureFramerate(int rate);

        public static float time { get { return GetTime(); } }
        public static float timeSinceLevelLoad { get { return GetTimeSinceLevelLoad(); } }
        public static float deltaTime { get { return GetDeltaTime(); } }
        public static float fixedTime { get { return GetFixedTime(); } }
        public static float unscaledTime { get { return GetUnscaledTime(); } }
        public static float unscaledDeltaTime { get { return GetUnscaledDeltaTime(); } }
        // Clamped into the allowed range of fixed steps.
        public static float fixedDeltaTime { get { return GetFixedDeltaTime(); } set { SetFixedDeltaTime(value); } }
        // Never below the fixed delta.
        public static float maximumDeltaTime { get { return GetMaximumDeltaTime(); } set { SetMaximumDeltaTime(value); } }
        public static float smoothDeltaTime { get { return GetSmoothDeltaTime(); } }
        public static float maximumParticleDeltaTime
        {
            get { return GetMaximumParticleDeltaTime(); }
            set { SetMaximumParticleDeltaTime(value); }
        }
        // A scale outside the allowed range is refused with an error and the old scale stays.
        public static float timeScale { get { return GetTimeScale(); } set { SetTimeScale(value); } }
        public static int frameCount { get { return GetFrameCount(); } }
        public static int renderedFrameCount { get { return GetRenderedFrameCount(); } }
        public static float realtimeSinceStartup { get { return GetRealtimeSinceStartup(); } }
        // From 1 on, each frame advances the game time by exactly timeScale / rate; below 1 it is
        // off, and the value is kept as set.
        public static int captureFramerate { get { return GetCaptureFramerate(); } set { SetCaptureFramerate(value); } }
    }
}
