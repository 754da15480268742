// The reflection probe as scripts see it: a cube capture of its surroundings, baked, rendered
// at run time on request or every frame, or a custom texture. A render asked for answers an id
// that IsFinishedRendering compares with the probe's last completed render.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class ReflectionProbe : Behaviour
    {
        ReflectionProbe() { }

        public int type { set { SetKind(value); } }
        public bool hdr { get { return GetHdr(); } set { SetHdr(value); } }
        public Vector3f size { set { SetSize(ref value); } }
        public Vector3f center { set { SetCenter(ref value); } }
        public float nearClipPlane { set { SetDistance1(value); } }
        public float farClipPlane { set { SetDistance2(value); } }
        public float shadowDistance { set { SetDistance3(value); } }
        public int clearFlags { get { return GetClearMode(); } set { SetClearMode(value); } }
        public ColorRGBAf backgroundColor { get { ColorRGBAf value; GetBackgroundColor(out value); return value; } set { SetBackgroundColor(ref value); } }
        public float intensity { set { SetBlend1(value); } }
        public float blendDistance { get { return GetBlend2(); } set { SetBlend2(value); } }
        public bool boxProjection { get { return GetBoxProjection(); } set { SetBoxProjection(value); } }
        // A negative importance is logged and stored as 0.
        public int importance { get { return GetImportance(); } set { SetImportance(value); } }
        public int resolution { set { SetResolution(value); } }
        public int mode { set { SetMode(value); } }
        public int refreshMode { get { return GetRefreshMode(); } set { SetRefreshMode(value); } }
        public int timeSlicingMode { get { return GetTimeSlicingMode(); } set { SetTimeSlicingMode(value); } }
        public AABB bounds { get { AABB value; GetBounds(out value); return value; } }
        public Texture bakedTexture { get { return GetBakedTexture(); } set { SetBakedTexture(value); } }
        public Texture customBakedTexture { get { return GetCustomTexture(); } set { SetCustomTexture(value); } }
        // The texture the probe lights with now.
        public Texture texture { get { return GetTexture(); } }

        // The bounds every capture's resolution stays within.
        public static int minBakedCubemapResolution { get { return GetMinResolution(); } }
        public static int maxBakedCubemapResolution { get { return GetMaxResolution(); } }

        // target = src blended towards dst by blend (held to [0, 1]); false without a target or
        // while the engine's blend shader is missing.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool BlendCubemap(Texture src, Texture dst, float blend, RenderTexture target);

        public int RenderProbe() { return RenderProbe(null); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int RenderProbe(RenderTexture targetTexture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsFinishedRendering(int renderId);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMinResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetKind(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetHdr();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHdr(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSize(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCenter(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDistance1(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDistance2(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDistance3(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetClearMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetClearMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBackgroundColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBackgroundColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBlend1(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBlend2();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBlend2(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetBoxProjection();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBoxProjection(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetImportance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetImportance(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRefreshMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRefreshMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetTimeSlicingMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTimeSlicingMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetResolution(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBounds(out AABB value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture GetBakedTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBakedTexture(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture GetCustomTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCustomTexture(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture GetTexture();
    }
}
