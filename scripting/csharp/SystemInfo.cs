// What the engine knows about the machine: the graphics device's capabilities, the texture
// formats it takes, the render features it can run and the machine's own answers.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class SystemInfo
    {
        public static string graphicsDeviceName { get { return GetGraphicsDeviceName(); } }
        public static string graphicsDeviceVendor { get { return GetGraphicsDeviceVendor(); } }
        public static string graphicsDeviceVersion { get { return GetGraphicsDeviceVersion(); } }
        // Megabytes; 0 when the device does not say.
        public static int graphicsMemorySize { get { return GetGraphicsMemorySize(); } }
        public static int graphicsShaderLevel { get { return GetGraphicsShaderLevel(); } }
        public static int maxTextureSize { get { return GetMaxTextureSize(); } }
        public static int maxCubeMapSize { get { return GetMaxCubeMapSize(); } }
        public static int supportedRenderTargetCount { get { return GetSupportedRenderTargetCount(); } }
        public static int maxTextureArraySlices { get { return GetMaxTextureArraySlices(); } }
        public static int maxTextureParameters { get { return GetMaxTextureParameters(); } }
        // 0 never, 1 without mipmaps, 2 always.
        public static int nonPowerOfTwoSupport { get { return GetNonPowerOfTwoSupport(); } }
        public static int graphicsApiVersionMajor { get { return GetGraphicsApiVersionMajor(); } }
        public static bool supportsShadows { get { return GetSupportsShadows(); } }
        public static bool supportsRenderTextures { get { return GetSupportsRenderTextures(); } }
        public static bool supports3DTextures { get { return GetSupports3DTextures(); } }
        public static bool supports2DArrayTextures { get { return GetSupports2DArrayTextures(); } }
        public static bool supportsCubeArrayTextures { get { return GetSupportsCubeArrayTextures(); } }
        public static bool supportsComputeShaders { get { return GetSupportsComputeShaders(); } }
        public static bool supportsInstancing { get { return GetSupportsInstancing(); } }
        public static bool supportsSparseTextures { get { return GetSupportsSparseTextures(); } }
        public static bool supportsGrabPasses { get { return GetSupportsGrabPasses(); } }
        public static bool supportsRandomWriteTargets { get { return GetSupportsRandomWriteTargets(); } }
        public static int graphicsDeviceWord { get { return GetGraphicsDeviceWord(); } }
        public static bool graphicsDeviceModeOne { get { return IsGraphicsDeviceModeOne(); } }
        // 2 unless something set another tier.
        public static int graphicsTier { get { return GetGraphicsTier(); } }
        public static int processorCount { get { return GetProcessorCount(); } }
        public static string operatingSystem { get { return GetOperatingSystem(); } }
        public static string processorType { get { return GetProcessorType(); } }
        public static string deviceModel { get { return GetDeviceModel(); } }
        public static string deviceName { get { return GetDeviceName(); } }
        public static string machineType { get { return GetMachineType(); } }
        // 1 when the build turned the compute-driven render features on and the device runs
        // compute programs, takes draw arguments from buffers and binds random-write targets.
        public static int computeFeatureSupport { get { return GetComputeFeatureSupport(); } }
        // The compute-driven render features, with instanced draws.
        public static bool supportsIndirectInstancing { get { return GetSupportsIndirectInstancing(); } }
        public static bool supportsMotionVectors { get { return GetSupportsMotionVectors(); } }
        // The answer of the device's own interface; false where the device has none.
        public static bool deviceInterfaceAnswer { get { return QueryDeviceInterface(); } }

        // A code outside 1 to 61 raises ArgumentException.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SupportsTextureFormat(int format);
        // A code outside 0 to 22 raises ArgumentException.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SupportsRenderTextureFormat(int format);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetGraphicsDeviceName();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetGraphicsDeviceVendor();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetGraphicsDeviceVersion();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetGraphicsMemorySize();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetGraphicsShaderLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxTextureSize();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxCubeMapSize();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSupportedRenderTargetCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxTextureArraySlices();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxTextureParameters();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetNonPowerOfTwoSupport();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetGraphicsApiVersionMajor();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupportsShadows();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupportsRenderTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupports3DTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupports2DArrayTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupportsCubeArrayTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupportsComputeShaders();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupportsInstancing();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupportsSparseTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupportsGrabPasses();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupportsRandomWriteTargets();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetGraphicsDeviceWord();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsGraphicsDeviceModeOne();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetGraphicsTier();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetProcessorCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetOperatingSystem();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetProcessorType();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetDeviceModel();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetDeviceName();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetMachineType();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetComputeFeatureSupport();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupportsIndirectInstancing();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSupportsMotionVectors();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool QueryDeviceInterface();
    }
}
