// Calls of features this platform does not offer: three report so, the fourth does nothing.
using System.Runtime.CompilerServices;

namespace Engine.Core.Internal
{
    public static class UnsupportedFeatures
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ReportUnsupportedWithText(string text);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ReportUnsupportedA();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ReportUnsupportedB();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoreText(string text);
    }
}
