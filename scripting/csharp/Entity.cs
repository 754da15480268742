// An entity of the scene: its components, activation, layer and tag, its scene, messages to its
// scripts, and the lookups of entities by path and tag.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using Engine.Core.Scenes;

namespace Engine.Core
{
    public sealed class Entity : EngineObject
    {
        // A new active entity with a transform; "Untitled Entity" without a name.
        public Entity() { Construct(this, null); }
        public Entity(string name) { Construct(this, name); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Construct(Entity self, string name);

        // ---- components ----
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);
        public T GetComponent<T>() where T : class { return GetComponent(typeof(T)) as T; }

        // Inactive children only when asked.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentInChildren(Type type, bool includeInactive);

        // Never on an inactive parent.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentInParent(Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetComponents(Type type, bool typedResult, bool recursive, bool includeInactive, bool upwards,
                                   object list);

        public Component[] GetAllComponents(Type type)
        {
            return (Component[])GetComponents(type, false, false, true, false, null);
        }

        public T[] GetComponentsInChildren<T>(bool includeInactive) where T : class
        {
            return (T[])GetComponents(typeof(T), true, true, includeInactive, false, null);
        }

        public void GetComponentsInParent<T>(bool includeInactive, List<T> results)
        {
            GetComponents(typeof(T), true, true, includeInactive, true, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentByName(string type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Transform GetTransform();
        public Transform transform { get { return GetTransform(); } }

        // Null, with the refusal in the log, when the component cannot be added.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component AddComponentByType(Type type);
        public T AddComponent<T>() where T : Component { return AddComponentByType(typeof(T)) as T; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component AddComponentByName(string className);

        // ---- activation and layer ----
        // A layer of 32 or more is reported and ignored.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLayer(int layer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActive(bool active);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool IsActiveInHierarchy();
        public bool activeInHierarchy { get { return IsActiveInHierarchy(); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActiveRecursively(bool active);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetUnkeptFlag(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool GetUnkeptFlag();
        // Accepted and always false on this platform.
        public bool unkept { get { return GetUnkeptFlag(); } set { SetUnkeptFlag(value); } }

        // ---- tag ----
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);
        // A null or undefined tag is reported and changes nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTag(string tag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string GetTag();
        public string tag { get { return GetTag(); } set { SetTag(value); } }

        // ---- scene ----
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetScene(out int handle);
        public Scene scene { get { int handle; GetScene(out handle); return new Scene(handle); } }

        // ---- messages ----
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SendMessageUpwards(string methodName, object value, int options);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SendMessage(string methodName, object value, int options);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void BroadcastMessage(string methodName, object value, int options);

        public void SendToSelfAndParents(string methodName, object value) { SendMessageUpwards(methodName, value, 0); }
        public void SendToSelf(string methodName, object value) { SendMessage(methodName, value, 0); }
        public void SendToSelfAndChildren(string methodName, object value) { BroadcastMessage(methodName, value, 0); }

        // ---- lookups ----
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Entity Find(string path);

        // Raises EngineException for a tag that is not defined.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Entity[] FindAllWithTag(string tag);
    }
}
