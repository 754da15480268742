// A render texture's colour or depth surface as scripts hold it: the texture's instance id (0 for
// the screen) and which surface (0 depth, 1 colour), never a device address. Its load and store actions
// are consumed by the next render-target change.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderBuffer
    {
        const int DepthSurface = 0;
        const int ColorSurface = 1;

        internal int renderTextureId;
        internal int surfaceKind;

        internal static RenderBuffer Of(Texture texture, bool depth)
        {
            RenderBuffer buffer;
            buffer.renderTextureId = Graphics.InstanceIdOf(texture);
            buffer.surfaceKind = depth ? DepthSurface : ColorSurface;
            return buffer;
        }

        public int loadAction { get { return GetLoadAction(ref this); } set { SetLoadAction(ref this, value); } }
        public int storeAction { get { return GetStoreAction(ref this); } set { SetStoreAction(ref this, value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLoadAction(ref RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLoadAction(ref RenderBuffer buffer, int action);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetStoreAction(ref RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStoreAction(ref RenderBuffer buffer, int action);
    }
}
