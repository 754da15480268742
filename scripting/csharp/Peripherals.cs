// The peripheral devices the project names, and those scripts add, read by device name. Values
// are those of the last frame's refresh (on a cluster slave, of the master's last frame). Only
// script-fed devices (kind 3) take values from scripts. Without the peripheral feature every
// getter answers its default and every setter does nothing.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class Peripherals
    {
        public const int ButtonDevice = 0;
        public const int AnalogDevice = 1;
        public const int TrackerDevice = 2;
        public const int ScriptFedDevice = 3;

        public static Vector3f TrackerPosition(string name)
        {
            Vector3f position;
            GetTrackerPosition(name, out position);
            return position;
        }

        public static Quaternionf TrackerRotation(string name)
        {
            Quaternionf rotation;
            GetTrackerRotation(name, out rotation);
            return rotation;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAnalog(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButton(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetTrackerPosition(string name, out Vector3f position);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetTrackerRotation(string name, out Quaternionf rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAnalog(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetButton(string name, bool pressed);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetTrackerPosition(string name, ref Vector3f position);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetTrackerRotation(string name, ref Quaternionf rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool AddDevice(string name, string device, string host, int channel, int kind);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool ChangeDevice(string name, string device, string host, int channel, int kind);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsConnected(string name);
    }
}
