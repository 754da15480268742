// The VR headset the engine renders to: its switches, scales and sizes, presence, timing,
// names and tracked nodes, the devices the project supports and the request for another list
// of them (performed on the next frame). Without a device every getter answers false, 0,
// IntPtr.Zero, "", the zero vector or the identity, and every setter does nothing; no call
// throws.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    // The nodes the device tracks, by the type numbers of the engine.
    public enum VRNode
    {
        LeftEye = 0,
        RightEye = 1,
        CenterEye = 2,
        Head = 3,
        LeftHand = 4,
        RightHand = 5,
    }

    public static class VR
    {
        public static bool enabled { get { return GetEnabled(); } set { SetEnabled(value); } }
        public static bool isActive { get { return IsActive(); } }
        public static bool isPresent { get { return IsPresent(); } }
        public static bool showDeviceView { get { return GetShowDeviceView(); } set { SetShowDeviceView(value); } }
        public static float eyeTextureScale { get { return GetEyeTextureScale(); } set { SetEyeTextureScale(value); } }
        public static float viewportScale { get { return GetViewportScale(); } set { SetViewportScale(value); } }
        public static int eyeTextureWidth { get { return GetEyeTextureWidth(); } }
        public static int eyeTextureHeight { get { return GetEyeTextureHeight(); } }
        public static float refreshRate { get { return GetRefreshRate(); } }
        public static float frameTimingValue { get { return GetFrameTimingValue(); } }
        public static string loadedDeviceName { get { return GetLoadedDeviceName(); } }
        public static string model { get { return GetModel(); } }
        public static string[] supportedDevices { get { return GetSupportedDevices(); } }

        public static IntPtr nativePointer
        {
            get {
                IntPtr pointer;
                GetNativePtr(out pointer);
                return pointer;
            }
        }

        public static Vector3f NodePosition(VRNode node)
        {
            Vector3f position;
            GetNodeLocalPosition((int)node, out position);
            return position;
        }

        public static Quaternionf NodeRotation(VRNode node)
        {
            Quaternionf rotation;
            GetNodeLocalRotation((int)node, out rotation);
            return rotation;
        }

        // One name, or a list tried in order; an empty list leaves the engine without a device.
        public static void LoadDevice(string name) { LoadDeviceByName(new string[] { name }); }
        public static void LoadDevice(string[] names) { LoadDeviceByName(names); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsActive();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetShowDeviceView();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetShowDeviceView(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetEyeTextureScale();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEyeTextureScale(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetEyeTextureWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetEyeTextureHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetViewportScale();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetViewportScale(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsPresent();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRefreshRate();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetNativePtr(out IntPtr pointer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFrameTimingValue();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Recenter();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetLoadedDeviceName();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetModel();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetNodeLocalPosition(int node, out Vector3f position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetNodeLocalRotation(int node, out Quaternionf rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string[] GetSupportedDevices();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void LoadDeviceByName(string[] names);
    }
}
