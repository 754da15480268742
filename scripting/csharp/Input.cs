// The input manager's state as scripts read it: keys and mouse buttons by code or name, the
// named axes and buttons, the typed text, the pointer, a few switches, touches, joysticks and
// the motion sensors (fixed answers on platforms without them).
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // One touch point, as the platform's input layer fills it (17 words).
    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
        public int touchId;
        public Vector2f position;
        public Vector2f startPosition;
        public Vector2f deltaPosition;
        public float deltaTime;
        public int tapCount;
        public int phase;
        public int touchKind;
        public float touchScaleA;
        public float touchScaleB;
        public float further0;
        public float further1;
        public float further2;
        public float further3;
    }

    // A location fix (8 words); all zero where no location service runs.
    [StructLayout(LayoutKind.Sequential)]
    public struct LocationData
    {
        public uint word0, word1, word2, word3, word4, word5, word6, word7;
    }

    // A touch of a further touch surface (4 words).
    [StructLayout(LayoutKind.Sequential)]
    public struct ExtraTouch
    {
        public uint word0, word1, word2, word3;
    }

    public static class Input
    {
        // Codes 1 to 569 (0 is no key; a code outside 0 to 569 raises). Held counts a key
        // pressed this frame.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetKeyByCode(int code);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetKeyDownByCode(int code);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetKeyUpByCode(int code);
        // Buttons 0 to 6.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButton(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonDown(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonUp(int button);
        // A name that names no key raises.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetKeyByName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetKeyDownByName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetKeyUpByName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetAnyKey();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetAnyKeyDown();

        // Over every axis of the name; 0 or false for a name no axis has.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxis(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxisRaw(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButton(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButtonDown(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButtonUp(string name);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetInputText();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetCompositionText();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetCompositionCursor(out Vector2f cursor);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetCompositionCursor(ref Vector2f cursor);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetMousePosition(out Vector3f position);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetFrameDelta(out Vector2f delta);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetSwitchA();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetSwitchA(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetSwitchC();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetSwitchC(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCompositionMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetCompositionMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetSwitchB();

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetTouchCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetTouch(int index, out Touch touch);
        // The platform's joysticks, then the engine's own.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] GetJoystickNames();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PlatformQueryA();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PlatformQueryB();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PlatformQueryC();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PlatformQueryD();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PlatformSetting(bool value);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetAcceleration(out Vector3f acceleration);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetAccelerationSample(int index, out Vector3f acceleration);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetAttitude(int sensor, out Quaternionf attitude);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetSensorEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetSensorRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetSensorValue0();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetSensorValue1();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetSensorValue2();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetSensorVector(out Vector3f vector);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern double GetSensorTimestamp();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetLocationData(out LocationData data);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetExtraTouchCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetExtraTouch(int index, out ExtraTouch touch);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoredSetterA(int index, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoredSetterB(int index, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoredSetterC(float a, float b);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoredSetterD(int index, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoredSetterE(bool value);
    }
}
