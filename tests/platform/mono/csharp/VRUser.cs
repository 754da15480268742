// The VR calls as scripts make them, without a headset: each case answers a text the test
// compares, so that what a script sees (strings never null, value types, arrays, no exception)
// is checked on the real runtime.
using System;
using Engine.Core;

namespace EngineTests.VR
{
    public static class VRCases
    {
        static string Raised(Action call)
        {
            try {
                call();
                return "none";
            } catch (Exception exception) {
                return exception.GetType().Name;
            }
        }

        // Every getter's neutral answer, then the setters, which throw nothing.
        public static string WithoutDevice()
        {
            Vector3f position = Engine.Core.VR.NodePosition(VRNode.Head);
            Quaternionf rotation = Engine.Core.VR.NodeRotation(VRNode.RightHand);
            string text = Engine.Core.VR.enabled + " " + Engine.Core.VR.isActive + " " + Engine.Core.VR.isPresent + " " +
                          Engine.Core.VR.showDeviceView;
            text += "|" + Engine.Core.VR.eyeTextureScale + " " + Engine.Core.VR.viewportScale + " " +
                    Engine.Core.VR.eyeTextureWidth + " " + Engine.Core.VR.eyeTextureHeight + " " +
                    Engine.Core.VR.refreshRate + " " + Engine.Core.VR.frameTimingValue;
            text += "|" + (Engine.Core.VR.nativePointer == IntPtr.Zero);
            text += "|[" + Engine.Core.VR.loadedDeviceName + "] [" + Engine.Core.VR.model + "] " +
                    (Engine.Core.VR.loadedDeviceName != null) + " " + (Engine.Core.VR.model != null);
            text += "|" + position.x + " " + position.y + " " + position.z + " " + rotation.x + " " + rotation.y + " " +
                    rotation.z + " " + rotation.w;
            text += "|" + Raised(() => {
                Engine.Core.VR.enabled = true;
                Engine.Core.VR.showDeviceView = false;
                Engine.Core.VR.eyeTextureScale = float.NaN;
                Engine.Core.VR.viewportScale = 2.0f;
                Engine.Core.VR.Recenter();
            });
            return text;
        }

        public static string SupportedDevices()
        {
            return string.Join(",", Engine.Core.VR.supportedDevices);
        }

        // A list with null names goes to the manager, which performs it on the next frame.
        public static string RequestWithNulls()
        {
            return Raised(() => Engine.Core.VR.LoadDevice(new string[] { null, "None", null }));
        }

        public static string RequestNothing()
        {
            return Raised(() => Engine.Core.VR.LoadDevice(new string[0]));
        }
    }
}
