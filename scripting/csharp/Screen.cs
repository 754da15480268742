// The display: its resolution, mode and modes, the allowed orientations and the sleep setting.
// A desktop stores the orientations and the sleep setting and reads them back.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // One display mode, laid out as the engine's.
    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        public int width;
        public int height;
        public int refreshRate;
    }

    public static class Screen
    {
        public static Resolution currentResolution { get { Resolution value; GetCurrentResolution(out value); return value; } }
        // The modes the display offers; empty when the platform lists none.
        public static Resolution[] resolutions { get { return GetResolutions(); } }
        public static int width { get { return GetWidth(); } }
        public static int height { get { return GetHeight(); } }
        // Dots per inch; 0 when unknown.
        public static float dpi { get { return GetDensity(); } }
        // Setting it requests the change, which the next frame applies; reading answers the mode
        // in effect.
        public static bool fullScreen { get { return GetFullScreen(); } set { SetFullScreen(value); } }
        public static int orientation { get { return GetOrientation(); } set { SetOrientation(value); } }
        public static int sleepTimeout { get { return GetSleepSetting(); } set { SetSleepSetting(value); } }
        public static bool autorotateToPortrait { get { return GetOrientationAllowed0(); } set { SetOrientationAllowed0(value); } }
        public static bool autorotateToPortraitUpsideDown { get { return GetOrientationAllowed1(); } set { SetOrientationAllowed1(value); } }
        public static bool autorotateToLandscapeLeft { get { return GetOrientationAllowed2(); } set { SetOrientationAllowed2(value); } }
        public static bool autorotateToLandscapeRight { get { return GetOrientationAllowed3(); } set { SetOrientationAllowed3(value); } }

        public static void SetResolution(int width, int height, bool fullScreen, int preferredRefreshRate)
        {
            SetResolutionNative(width, height, fullScreen, preferredRefreshRate);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCurrentResolution(out Resolution value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Resolution[] GetResolutions();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDensity();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetFullScreen();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFullScreen(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOrientation();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOrientation(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSleepSetting();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSleepSetting(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetOrientationAllowed0();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetOrientationAllowed1();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetOrientationAllowed2();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetOrientationAllowed3();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOrientationAllowed0(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOrientationAllowed1(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOrientationAllowed2(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOrientationAllowed3(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetResolutionNative(int width, int height, bool fullScreen, int preferredRefreshRate);
    }
}
