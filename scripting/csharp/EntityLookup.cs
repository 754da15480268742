// Lookups that need no entity: script types by engine class id, primitives and tags.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class EntityLookup
    {
        // Null for an id that names no engine class.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Type GetScriptTypeForClassId(int classId);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Entity CreatePrimitive(int kind);

        // The first active entity with the tag, or null; EngineException for an undefined tag.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Entity FindWithTag(string tag);
    }
}
