// Entries of the engine's core class record whose roles belong to the native bindings that use
// them; until those bindings exist each is an empty class or a method without effect, named by
// the first word of its entry, so that the record builds without reports.

namespace Engine.Core
{
    public class CoreEntry02 { }
    public class CoreEntry06 { }
    public class CoreEntry07 { }
    public class CoreEntry08 { }
    public class CoreEntry20 { }
    public class CoreEntry41
    {
        public static void Method42() { }
        public static void Method44() { }
    }
    public class CoreEntry51 { }
    public class CoreEntry55 { }
    public class CoreEntry63 { }
    public class CoreEntry69 { }
    public class CoreEntry70 { }
    public class CoreEntry71 { }
    public class CoreEntry73 { }
    public class CoreEntry87 { }
    public class CoreEntry88 { }
    public static class CoreMethods18
    {
        public static void Method18() { }
    }
    public static class CoreMethods35
    {
        public static void Method35() { }
    }
    public static class CoreMethods97
    {
        public static void Method97() { }
        public static void Method99() { }
    }
}

namespace Engine.Core.Rendering
{
    public class CoreEntry48 { }
    public class CoreEntry50 { }
}

namespace Engine.Core.Internal
{
    public static class CoreMethods126
    {
        public static void Method126() { }
        public static void Method128() { }
        public static void Method130() { }
        public static void Method132() { }
    }
    public static class CoreMethods134
    {
        public static void Method134() { }
        public static void Method136() { }
    }
    public static class CoreMethods138
    {
        public static void Method138() { }
        public static void Method140() { }
    }
}
