// Attributes the engine looks for on script classes, methods and fields.
using System;

namespace Engine.Core
{
    // A non-public field with it is serialized.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeFieldAttribute : Attribute
    {
    }

    // Every field of a class with it is serialized.
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct)]
    public sealed class SerializeAllFieldsAttribute : Attribute
    {
    }

    // A behaviour class with it runs its script in edit mode too.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class RunInEditModeAttribute : Attribute
    {
    }

    // The two image-effect attributes of behaviour methods.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaqueAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLinearAttribute : Attribute
    {
    }

    // The execution order of a script class; 0 when absent.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class ExecutionOrderAttribute : Attribute
    {
        public readonly int order;
        public ExecutionOrderAttribute(int order) { this.order = order; }
    }

    // Told around the engine's serialization of the object.
    public interface ISerializationNotified
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    // The base of classes that carry the first script-class trait.
    public class EditorOnlyBase
    {
    }
}
