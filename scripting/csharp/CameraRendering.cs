// The camera's stereo matrices, conversions, renders on request, command buffers by camera
// event, ray queries and the list of every camera.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public enum StereoscopicEye { Left = 0, Right = 1 }
    public enum MonoOrStereoscopicEye { Left = 0, Right = 1, Mono = 2 }

    public sealed partial class Camera
    {
        public bool stereoEnabled { get { return IsStereoActive(); } }
        public float stereoSeparation { get { return GetStereoParameterA(); } set { SetStereoParameterA(value); } }
        public float stereoConvergence { get { return GetStereoParameterB(); } set { SetStereoParameterB(value); } }
        public bool stereoMirrorMode { get { return GetStereoTargetFlag(); } set { SetStereoTargetFlag(value); } }
        public MonoOrStereoscopicEye stereoActiveEye { get { return (MonoOrStereoscopicEye)GetStereoActiveEye(); } }
        public int stereoTargetEye { get { return GetDeviceRenderFlag(); } set { SetDeviceRenderFlag(value); } }
        public int cameraType { get { return GetCameraKind(); } set { SetCameraKind(value); } }
        public int targetDisplay { get { return GetDisplaySetting(); } set { SetDisplaySetting(value); } }
        public bool useOcclusionCulling { get { return GetStoredFlagE(); } set { SetStoredFlagE(value); } }
        public bool layerCullSpherical { get { return GetStoredFlagF(); } set { SetStoredFlagF(value); } }
        public bool useJitteredProjectionMatrixForTransparentRendering { get { return GetStoredFlagG(); } set { SetStoredFlagG(value); } }
        public DepthTextureMode depthTextureMode
        {
            get { return (DepthTextureMode)GetTextureModeFlags(); }
            set { SetTextureModeFlags((int)value); }
        }
        public float[] layerCullDistances { get { return GetLayerCullDistances(); } }
        public Matrix4x4f nonJitteredProjectionMatrix
        {
            get { Matrix4x4f m; GetAlternateProjectionMatrix(out m); return m; }
            set { SetAlternateProjectionMatrix(ref value); }
        }
        public void ResetNonJitteredProjectionMatrix() { ResetAlternateProjectionMatrix(); }

        public Matrix4x4f GetStereoViewMatrix(StereoscopicEye eye) { Matrix4x4f m; GetStereoViewMatrix((int)eye, out m); return m; }
        public Matrix4x4f GetStereoProjectionMatrix(StereoscopicEye eye) { Matrix4x4f m; GetStereoProjectionMatrix((int)eye, out m); return m; }
        public void SetStereoViewMatrices(Matrix4x4f left, Matrix4x4f right) { SetStereoViewMatrices(ref left, ref right); }
        public void SetStereoProjectionMatrices(Matrix4x4f left, Matrix4x4f right) { SetStereoProjectionMatrices(ref left, ref right); }
        public void SetStereoViewMatrix(StereoscopicEye eye, Matrix4x4f matrix) { SetStereoViewMatrix((int)eye, ref matrix); }
        public void SetStereoProjectionMatrix(StereoscopicEye eye, Matrix4x4f matrix) { SetStereoProjectionMatrix((int)eye, ref matrix); }

        public Vector3f WorldToScreenPoint(Vector3f point) { Vector3f r; WorldToScreenPoint(ref point, out r); return r; }
        public Vector3f WorldToViewportPoint(Vector3f point) { Vector3f r; WorldToViewportPoint(ref point, out r); return r; }
        public Vector3f ViewportToWorldPoint(Vector3f point) { Vector3f r; ViewportToWorldPoint(ref point, out r); return r; }
        public Vector3f ScreenToWorldPoint(Vector3f point) { Vector3f r; ScreenToWorldPoint(ref point, out r); return r; }
        public Vector3f ScreenToViewportPoint(Vector3f point) { Vector3f r; ScreenToViewportPoint(ref point, out r); return r; }
        public Vector3f ViewportToScreenPoint(Vector3f point) { Vector3f r; ViewportToScreenPoint(ref point, out r); return r; }
        public Ray ViewportPointToRay(Vector3f point) { Ray r; ViewportPointToRay(ref point, out r); return r; }
        public Ray ScreenPointToRay(Vector3f point) { Ray r; ScreenPointToRay(ref point, out r); return r; }
        public void CalculateFrustumCorners(Rectf viewport, float z, MonoOrStereoscopicEye eye, Vector3f[] corners)
        {
            CalculateFrustumCorners(ref viewport, z, (int)eye, corners);
        }
        public Matrix4x4f CalculateObliqueMatrix(Vector4f clipPlane) { Matrix4x4f m; CalculateObliqueMatrix(ref clipPlane, out m); return m; }

        public bool RenderToCubemap(Texture cubemap, int faceMask) { return RenderToCubemapTexture(cubemap, faceMask); }
        public bool RenderToCubemap(Texture cubemap) { return RenderToCubemapTexture(cubemap, 63); }

        public int commandBufferCount { get { return GetCommandBufferCount(); } }

        public static Camera[] allCameras { get { return GetAllCameras(); } }
        public static int GetAllCameras(Camera[] cameras) { return GetAllCamerasInto(cameras); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsStereoActive();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStereoParameterA();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStereoParameterA(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStereoParameterB();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStereoParameterB(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetStereoTargetFlag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStereoTargetFlag(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetStereoActiveEye();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDeviceRenderFlag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDeviceRenderFlag(int eyes);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Matrix4x4f[] GetStereoViewMatrices();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetStereoViewMatrix(int eye, out Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStereoViewMatrices(ref Matrix4x4f left, ref Matrix4x4f right);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStereoViewMatrix(int eye, ref Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetStereoViewMatrices();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Matrix4x4f[] GetStereoProjectionMatrices();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetStereoProjectionMatrix(int eye, out Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStereoProjectionMatrices(ref Matrix4x4f left, ref Matrix4x4f right);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStereoProjectionMatrix(int eye, ref Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetStereoProjectionMatrices();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCameraKind();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCameraKind(int kind);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDisplaySetting();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDisplaySetting(int display);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetStoredFlagE();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStoredFlagE(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetStoredFlagF();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStoredFlagF(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetStoredFlagG();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStoredFlagG(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetTextureModeFlags();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTextureModeFlags(int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float[] GetLayerCullDistances();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAlternateProjectionMatrix(out Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAlternateProjectionMatrix(ref Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ResetAlternateProjectionMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CopyFrom(Camera other);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetConfigurationWarnings();

        [MethodImpl(MethodImplOptions.InternalCall)] extern void WorldToScreenPoint(ref Vector3f point, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void WorldToViewportPoint(ref Vector3f point, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ViewportToWorldPoint(ref Vector3f point, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ScreenToWorldPoint(ref Vector3f point, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ScreenToViewportPoint(ref Vector3f point, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ViewportToScreenPoint(ref Vector3f point, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ViewportPointToRay(ref Vector3f point, out Ray ray);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ScreenPointToRay(ref Vector3f point, out Ray ray);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CalculateFrustumCorners(ref Rectf viewport, float z, int eye, Vector3f[] corners);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CalculateObliqueMatrix(ref Vector4f clipPlane, out Matrix4x4f matrix);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Render();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RenderDontRestore();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RenderWithReplacementShader(Shader shader, string tag);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReplacementShader(Shader shader, string tag);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetReplacementShader();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool RenderToCubemapTexture(Texture cubemap, int faceMask);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool RenderToCubemapRenderTexture(Texture renderTexture, int faceMask);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetupCurrent(Camera camera);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void AddCommandBuffer(int evt, CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveCommandBuffer(int evt, CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveCommandBuffers(int evt);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveAllCommandBuffers();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern CommandBuffer[] GetCommandBuffers(int evt);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCommandBufferCount();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern EngineObject RaycastTry(ref Ray ray, float distance, int unused, int triggerMode);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern EngineObject RaycastTry2D(ref Ray ray, float distance);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Camera[] GetAllCameras();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAllCamerasInto(Camera[] cameras);
    }
}
