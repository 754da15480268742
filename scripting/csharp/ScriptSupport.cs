// The static methods the engine calls in script code: start-up after a load, the data folder,
// exception descriptions, stack trace filtering, the per-frame call, the class queries and the
// cameras' render events.
using System;
using System.Text;

namespace Engine.Core
{
    public static class ScriptSupport
    {
        static bool initialised;
        static string dataPath = "";
        static int frameCalls;

        // Called once after every load of the core assembly.
        public static void Initialise()
        {
            initialised = true;
            frameCalls = 0;
        }

        public static bool IsInitialised { get { return initialised; } }

        // Called with the data folder (ending in the separator) after every class-cache rebuild.
        public static void SetDataPath(string folder)
        {
            dataPath = folder ?? "";
        }

        public static string DataPath { get { return dataPath; } }

        // The per-frame call of the core scripts while a frame is active.
        public static void FrameUpdate()
        {
            ++frameCalls;
        }

        public static int FrameCalls { get { return frameCalls; } }

        // Message and stack trace of an exception and of its inner exceptions, outermost first.
        public static void DescribeException(Exception exception, out string message, out string stackTrace)
        {
            if (exception == null) {
                message = "";
                stackTrace = "";
                return;
            }
            StringBuilder messages = new StringBuilder();
            StringBuilder traces = new StringBuilder();
            for (Exception current = exception; current != null; current = current.InnerException) {
                if (messages.Length > 0) {
                    messages.Append("\nRethrow as ");
                }
                messages.Append(current.GetType().Name);
                if (!string.IsNullOrEmpty(current.Message))
                    messages.Append(": ").Append(current.Message);
                if (current.StackTrace != null)
                    traces.Append(current.StackTrace).Append('\n');
            }
            message = messages.ToString();
            stackTrace = FilterStackTrace(traces.ToString(), 0);
        }

        // The frames of a trace, one a line and trimmed. With dropRuntimeFrames 1 (the engine's
        // filter of traces for the log) the runtime's own wrapper frames are left out as well,
        // so that the first frame left is script code.
        public static string FilterStackTrace(string text, int dropRuntimeFrames)
        {
            if (string.IsNullOrEmpty(text))
                return "";
            StringBuilder kept = new StringBuilder();
            foreach (string raw in text.Split('\n')) {
                string line = raw.Trim();
                if (line.Length == 0)
                    continue;
                if (dropRuntimeFrames != 0 && line.Contains("(wrapper "))
                    continue;
                kept.Append(line).Append('\n');
            }
            return kept.ToString();
        }
    }

    // Queries of script classes by their reflection type object.
    public static class ClassQuery
    {
        // Runs before the other queries of one class-info build.
        public static void Begin()
        {
        }

        public static int DefaultExecutionOrder(Type type)
        {
            if (type == null)
                return 0;
            object[] found = type.GetCustomAttributes(typeof(ExecutionOrderAttribute), true);
            return found.Length > 0 ? ((ExecutionOrderAttribute)found[0]).order : 0;
        }

        // Whether the class runs in edit mode.
        public static bool RunsInEditMode(Type type)
        {
            return type != null && type.IsDefined(typeof(RunInEditModeAttribute), true);
        }

        // Whether a component of the class may be added more than once to one entity.
        public static bool AllowsMultiple(Type type)
        {
            return type != null && !type.IsDefined(typeof(SingleInstanceAttribute), true);
        }

        // The component types the class requires, from its own and its base classes'
        // RequiresComponent attributes; an attribute's null entries are left out, a type
        // named twice appears once. Never null.
        public static Type[] RequiredComponents(Type type)
        {
            if (type == null)
                return new Type[0];
            object[] found = type.GetCustomAttributes(typeof(RequiresComponentAttribute), true);
            System.Collections.Generic.List<Type> types = new System.Collections.Generic.List<Type>();
            foreach (object entry in found) {
                foreach (Type required in ((RequiresComponentAttribute)entry).types) {
                    if (required != null && !types.Contains(required))
                        types.Add(required);
                }
            }
            return types.ToArray();
        }
    }

    // A behaviour class with it gets a component of each named type added before it, unless
    // the entity already has one.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true, Inherited = true)]
    public sealed class RequiresComponentAttribute : Attribute
    {
        public readonly Type[] types;
        public RequiresComponentAttribute(Type type) { types = new Type[] { type }; }
        public RequiresComponentAttribute(Type first, Type second) { types = new Type[] { first, second }; }
        public RequiresComponentAttribute(Type first, Type second, Type third)
        {
            types = new Type[] { first, second, third };
        }
    }

    // A component class with it is added at most once to an entity.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SingleInstanceAttribute : Attribute
    {
    }

    // What scripts hear of every camera's renders: before it culls, before it renders and
    // after it rendered, with the camera.
    public static class CameraEvents
    {
        public static event Action<Component> PreCull;
        public static event Action<Component> PreRender;
        public static event Action<Component> PostRender;

        internal static void SendPreCull(Component camera)
        {
            if (PreCull != null)
                PreCull(camera);
        }

        internal static void SendPreRender(Component camera)
        {
            if (PreRender != null)
                PreRender(camera);
        }

        internal static void SendPostRender(Component camera)
        {
            if (PostRender != null)
                PostRender(camera);
        }
    }
}

namespace Engine.Core.Scenes
{
    // The engine's scene events, raised to script listeners.
    public static class SceneEvents
    {
        public static event Action<Scene, Scene> ActiveSceneChanged;
        public static event Action<Scene, int> SceneLoaded;
        public static event Action<Scene> SceneUnloaded;

        internal static void SendActiveSceneChanged(Scene previous, Scene next)
        {
            if (ActiveSceneChanged != null)
                ActiveSceneChanged(previous, next);
        }

        internal static void SendSceneLoaded(Scene scene, int loadMode)
        {
            if (SceneLoaded != null)
                SceneLoaded(scene, loadMode);
        }

        internal static void SendSceneUnloaded(Scene scene)
        {
            if (SceneUnloaded != null)
                SceneUnloaded(scene);
        }
    }
}
