// Immediate-mode drawing: a primitive begun, fed vertex by vertex and ended on the current
// device, and the device matrices around it. Push and pop save up to fifteen matrix sets.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class GL
    {
        public const int LINES = 1;
        public const int TRIANGLES = 4;
        public const int TRIANGLE_STRIP = 5;
        public const int QUADS = 7;

        public static bool wireframe { get { return GetRenderSwitchA(); } set { SetRenderSwitchA(value); } }
        public static bool invertCulling { get { return GetRenderSwitchB(); } set { SetRenderSwitchB(value); } }
        public static bool sRGBWrite { get { return GetRenderSwitchC(); } set { SetRenderSwitchC(value); } }

        public static Matrix4x4f modelview
        {
            get { Matrix4x4f m; GetWorldViewMatrix(out m); return m; }
            set { SetViewMatrix(ref value); }
        }
        public static void MultMatrix(Matrix4x4f matrix) { SetWorldMatrix(ref matrix); }
        public static void LoadProjectionMatrix(Matrix4x4f matrix) { LoadProjectionMatrix(ref matrix); }
        public static void Vertex(Vector3f v) { Vertex(ref v); }
        public static void Color(ColorRGBAf c) { Color(ref c); }
        public static void TexCoord(Vector3f v) { TexCoord(ref v); }
        public static void MultiTexCoord(int unit, Vector3f v) { MultiTexCoord(unit, ref v); }
        public static void Viewport(Rectf rect) { Viewport(ref rect); }
        public static void LoadPixelMatrix(float left, float right, float bottom, float top)
        {
            LoadPixelMatrixRect(left, right, bottom, top);
        }
        public static Matrix4x4f GetGPUProjectionMatrix(Matrix4x4f projection, bool renderIntoTexture)
        {
            Matrix4x4f m; GetGpuProjectionMatrix(ref projection, renderIntoTexture, out m); return m;
        }
        public static void Clear(bool clearDepth, bool clearColor, ColorRGBAf backgroundColor, float depth)
        {
            Clear(clearDepth, clearColor, ref backgroundColor, depth);
        }
        public static void Clear(bool clearDepth, bool clearColor, ColorRGBAf backgroundColor)
        {
            Clear(clearDepth, clearColor, ref backgroundColor, 1.0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Begin(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void End();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Vertex3(float x, float y, float z);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Vertex(ref Vector3f v);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Color(ref ColorRGBAf c);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void TexCoord(ref Vector3f v);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void TexCoord2(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void TexCoord3(float x, float y, float z);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void MultiTexCoord2(int unit, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void MultiTexCoord3(int unit, float x, float y, float z);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void MultiTexCoord(int unit, ref Vector3f v);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadOrtho();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadPixelMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void LoadPixelMatrixRect(float left, float right, float bottom, float top);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadIdentity();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void LoadProjectionMatrix(ref Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetWorldViewMatrix(out Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetViewMatrix(ref Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWorldMatrix(ref Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PushMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PopMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGpuProjectionMatrix(ref Matrix4x4f matrix, bool renderIntoTexture, out Matrix4x4f result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Viewport(ref Rectf rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Clear(bool clearDepth, bool clearColor, ref ColorRGBAf color, float depth);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InvalidateState();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Flush();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRenderSwitchA();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRenderSwitchA(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRenderSwitchB();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRenderSwitchB(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRenderSwitchC();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRenderSwitchC(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IssuePluginEvent(int eventId);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IssuePluginEventWithData(int eventId, int data);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int DeviceCall();
    }
}
