// Marks a behaviour method that other peers may call through its entity's network view.
using System;

namespace Engine.Core
{
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
    public sealed class RemoteCallAttribute : Attribute
    {
    }
}
