// The camera as scripts drive it: projection, viewport and target, masks, clear settings,
// matrices, stereo, conversions, explicit renders, its command buffers and ray queries. A camera
// whose native object is gone raises NullReferenceException from every instance call.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public enum CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 }
    public enum RenderingPath { UsePlayerSettings = -1, VertexLit = 0, Forward = 1, DeferredLighting = 2, DeferredShading = 3 }

    [Flags]
    public enum DepthTextureMode { None = 0, Depth = 1, DepthNormals = 2, MotionVectors = 4 }

    public sealed partial class Camera : Behaviour
    {
        Camera() { }

        public float fieldOfView { get { return GetFieldOfView(); } set { SetFieldOfView(value); } }
        public float nearClipPlane { get { return GetNearClipPlane(); } set { SetNearClipPlane(value); } }
        public float farClipPlane { get { return GetFarClipPlane(); } set { SetFarClipPlane(value); } }
        public float orthographicSize { get { return GetOrthographicSize(); } set { SetOrthographicSize(value); } }
        public bool orthographic { get { return IsOrthographic(); } set { SetOrthographic(value); } }
        public float aspect { get { return GetAspect(); } set { SetAspect(value); } }

        public RenderingPath renderingPath
        {
            get { return (RenderingPath)GetRenderPathSetting(); }
            set { SetRenderPathSetting((int)value); }
        }
        public RenderingPath actualRenderingPath { get { return (RenderingPath)GetActualRenderPath(); } }
        public bool allowHDR { set { SetAllowHighRange(value); } }
        public bool hdr { get { return IsHighRangeInUse(); } }
        public int opaqueSortMode { get { return GetStoredValueA(); } set { SetStoredValueA(value); } }
        public int transparencySortMode { get { return GetStoredValueB(); } set { SetStoredValueB(value); } }
        public float depth { get { return GetDepth(); } set { SetDepth(value); } }
        public CameraClearFlags clearFlags { get { return (CameraClearFlags)GetClearFlags(); } set { SetClearFlags((int)value); } }
        public ColorRGBAf backgroundColor
        {
            get { ColorRGBAf value; GetBackgroundColor(out value); return value; }
            set { SetBackgroundColor(ref value); }
        }
        public Vector3f velocity { get { Vector3f value; GetStoredVectorD(out value); return value; } }
        public bool clearStencilAfterLightingPass { get { return GetStoredFlagK(); } set { SetStoredFlagK(value); } }

        public int cullingMask { get { return GetCullingMask(); } set { SetCullingMask(value); } }
        public int eventMask { get { return GetEventMask(); } set { SetEventMask(value); } }

        public Rectf rect
        {
            get { Rectf value; GetNormalizedViewportRect(out value); return value; }
            set { SetNormalizedViewportRect(ref value); }
        }
        public Rectf pixelRect
        {
            get { Rectf value; GetPixelRect(out value); return value; }
            set { SetPixelRect(ref value); }
        }
        public int pixelWidth { get { return GetPixelWidth(); } }
        public int pixelHeight { get { return GetPixelHeight(); } }
        public Texture targetTexture { get { return GetTargetTexture(); } set { SetTargetTexture(value); } }
        public void SetTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer)
        {
            SetTargetBuffers(ref colorBuffer, ref depthBuffer);
        }

        public Matrix4x4f cameraToWorldMatrix { get { Matrix4x4f m; GetCameraToWorldMatrix(out m); return m; } }
        public Matrix4x4f worldToCameraMatrix
        {
            get { Matrix4x4f m; GetWorldToCameraMatrix(out m); return m; }
            set { SetWorldToCameraMatrix(ref value); }
        }
        public Matrix4x4f projectionMatrix
        {
            get { Matrix4x4f m; GetProjectionMatrix(out m); return m; }
            set { SetProjectionMatrix(ref value); }
        }
        public Matrix4x4f cullingMatrix
        {
            get { Matrix4x4f m; GetCullingMatrix(out m); return m; }
            set { SetCullingMatrix(ref value); }
        }

        public static int allCamerasCount { get { return GetAllCamerasCount(); } }
        public static Camera main { get { return GetMainCamera(); } }
        public static Camera current { get { return GetCurrentCamera(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFieldOfView();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFieldOfView(float degrees);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetFieldOfView();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetNearClipPlane();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNearClipPlane(float distance);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFarClipPlane();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFarClipPlane(float distance);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetOrthographicSize();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetOrthographicSize(float size);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsOrthographic();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetOrthographic(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAspect();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAspect(float aspect);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetAspect();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRenderPathSetting();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderPathSetting(int path);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetActualRenderPath();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAllowHighRange(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsHighRangeInUse();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetStoredValueA();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStoredValueA(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetStoredValueB();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStoredValueB(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDepth(float depth);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetClearFlags();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetClearFlags(int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBackgroundColor(out ColorRGBAf color);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBackgroundColor(ref ColorRGBAf color);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetStoredVectorD(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetStoredFlagK();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStoredFlagK(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCullingMask();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCullingMask(int mask);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetEventMask();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEventMask(int mask);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetNormalizedViewportRect(out Rectf rect);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNormalizedViewportRect(ref Rectf rect);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPixelRect(out Rectf rect);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPixelRect(ref Rectf rect);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetPixelWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetPixelHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture GetTargetTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTargetTexture(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTargetBuffers(ref RenderBuffer color, ref RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCameraToWorldMatrix(out Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetWorldToCameraMatrix(out Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWorldToCameraMatrix(ref Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetWorldToCameraMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetProjectionMatrix(out Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetProjectionMatrix(ref Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetProjectionMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCullingMatrix(out Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCullingMatrix(ref Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAllCamerasCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Camera GetMainCamera();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Camera GetCurrentCamera();
    }
}
