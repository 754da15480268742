// The start-up splash, for scripts that show it themselves.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public enum SplashScreenState { NotStarted = 0, ShowingLogos = 1, FadingOut = 2, Finished = 3 }

    public static class SplashScreen
    {
        // Advances a splash that has begun; one that has not counts as finished unless the
        // project asks for a splash.
        public static bool isFinished { get { return IsFinished(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsFinished();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Begin();
        // One frame of the splash now; the state it leaves.
        public static SplashScreenState Draw() { return (SplashScreenState)DrawFrame(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int DrawFrame();
    }
}
