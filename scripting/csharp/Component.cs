// Script objects that live as components of an entity: queries, tags and messages through the
// component's entity. A component that lost its entity raises NullReferenceException.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    public class Component : EngineObject
    {
        // The native query writes its answer into the pointer-sized word before the address it is
        // given (the end of the slot): the collector sees the reference in the local struct.
        [StructLayout(LayoutKind.Sequential)]
        struct ResultSlot
        {
            public Component value;
            public IntPtr end;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetComponentFastPath(Type type, ref IntPtr resultSlotEnd);

        // The first component of the type on this component's entity, or null.
        public Component GetComponent(Type type)
        {
            ResultSlot slot = new ResultSlot();
            GetComponentFastPath(type, ref slot.end);
            return slot.value;
        }

        public T GetComponent<T>() where T : class
        {
            return GetComponent(typeof(T)) as T;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Entity GetEntity();

        // Null once the component is detached.
        public Entity entity { get { return GetEntity(); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentByName(string type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetComponentsIntoList(Type type, object list);

        // Every component of the type on the entity, inactive ones included, into the list.
        public void GetComponents<T>(List<T> results)
        {
            GetComponentsIntoList(typeof(T), results);
        }

        // Raises for a null tag and, as EngineException, for a tag that is not defined.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SendMessageUpwards(string methodName, object value, int options);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SendMessage(string methodName, object value, int options);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void BroadcastMessage(string methodName, object value, int options);

        // The named method on every script of the entity (and its parents / its children).
        public void SendToEntityAndParents(string methodName, object value) { SendMessageUpwards(methodName, value, 0); }
        public void SendToEntity(string methodName, object value) { SendMessage(methodName, value, 0); }
        public void SendToEntityAndChildren(string methodName, object value) { BroadcastMessage(methodName, value, 0); }
    }
}
