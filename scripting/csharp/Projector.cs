// The projector, the camera's sky component, the visibility area and portal as scripts see them,
// and the lookup of an engine object by its instance id. A projection setting that would leave an
// empty depth range or a zero field of view is corrected by the projector.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class Projector : Behaviour
    {
        Projector() { }

        public float nearClipPlane { set { SetNearClip(value); } }
        public float farClipPlane { get { return GetFarClip(); } set { SetFarClip(value); } }
        public float fieldOfView { set { SetFieldOfView(value); } }
        public float aspectRatio { set { SetAspectRatio(value); } }
        public bool orthographic { get { return GetOrthographic(); } set { SetOrthographic(value); } }
        public float orthographicSize { set { SetOrthographicSize(value); } }
        // The layers the projection leaves out.
        public int ignoreLayers { set { SetLayerSetting(value); } }
        public Material material { get { return GetMaterial(); } set { SetMaterial(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNearClip(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFarClip();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFarClip(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFieldOfView(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAspectRatio(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetOrthographic();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetOrthographic(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetOrthographicSize(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLayerSetting(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Material GetMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaterial(Material material);
    }

    // The sky material of the camera on the same entity: while the component is enabled and holds
    // one, the camera draws it in place of the scene's sky.
    public sealed class SkyComponent : Behaviour
    {
        SkyComponent() { }

        public Material material { get { return GetMaterial(); } set { SetMaterial(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Material GetMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaterial(Material material);
    }

    public sealed class VisibilityArea : Component
    {
        VisibilityArea() { }

        public Vector3f size { get { Vector3f value; GetSize(out value); return value; } set { SetSize(ref value); } }
        public Vector3f center { get { Vector3f value; GetCenter(out value); return value; } set { SetCenter(ref value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSize(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSize(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCenter(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCenter(ref Vector3f value);
    }

    public sealed class VisibilityPortal : Component
    {
        VisibilityPortal() { }

        public bool open { set { SetOpen(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetOpen(bool value);
    }

    public partial class EngineObject
    {
        // Null for 0 and for an id no object has; an object of a file that is not in memory is loaded.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject FindObjectFromInstanceId(int instanceId);
    }
}
