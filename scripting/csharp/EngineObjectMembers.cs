// What every engine object offers scripts: destruction, clones, the name, the handling flags and
// the text form.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public partial class EngineObject
    {
        // After the delay (at the next run for 0 or less); refused with an error while the engine
        // is not playing. A null object is nothing to destroy.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Destroy(EngineObject target, float delaySeconds);
        public static void Destroy(EngineObject target) { Destroy(target, 0.0f); }
        // At once; a component another one of its entity needs is refused. The flag has no effect.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DestroyImmediate(EngineObject target, bool allowAssets);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern string ToString(EngineObject target);
        // "name (class)", or "null" once the object is gone.
        public override string ToString() { return ToString(this); }

        // Clones with everything the object owns, named after it with a suffix.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject Instantiate(EngineObject source);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern EngineObject InstantiateWithParent(EngineObject source, Transform parent, bool keepWorldPose);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern EngineObject InstantiateAt(EngineObject source, ref Vector3f position, ref Quaternionf rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern EngineObject InstantiateAtWithParent(EngineObject source, Transform parent, ref Vector3f position,
                                                           ref Quaternionf rotation);

        public static EngineObject Clone(EngineObject source) { return Instantiate(source); }
        // Raises NullReferenceException for a null parent, before the source is looked at.
        public static EngineObject Clone(EngineObject source, Transform parent, bool keepWorldPose)
        {
            return InstantiateWithParent(source, parent, keepWorldPose);
        }
        public static EngineObject Clone(EngineObject source, Vector3f position, Quaternionf rotation)
        {
            return InstantiateAt(source, ref position, ref rotation);
        }
        public static EngineObject Clone(EngineObject source, Transform parent, Vector3f position, Quaternionf rotation)
        {
            return InstantiateAtWithParent(source, parent, ref position, ref rotation);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetName();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetName(string name);
        public string name { get { return GetName(); } set { SetName(value); } }

        // The seven script-visible handling flags.
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetHideFlags();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHideFlags(int flags);
        public int hideFlags { get { return GetHideFlags(); } set { SetHideFlags(value); } }

        // True for a live object and for one of an opened file not loaded yet; false for 0.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool DoesObjectWithInstanceIdExist(int instanceId);
    }
}
