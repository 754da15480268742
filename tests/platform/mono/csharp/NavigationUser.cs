// The navigation scene's scripts: a walker that sends its agent beyond a box, reads the path's
// corners, and moves the box once it has arrived; and the C# cases of the navigation calls that
// only a real runtime shows (exceptions as scripts catch them).
using System;
using System.Runtime.CompilerServices;
using System.Text;
using Engine.Core;

namespace EngineTests.Navigation
{
    public static class Journal
    {
        static StringBuilder text = new StringBuilder();
        public static Vector3f[] corners = new Vector3f[0];

        public static void Clear() { text.Length = 0; corners = new Vector3f[0]; }
        public static void Note(string entry)
        {
            if (text.Length != 0)
                text.Append(' ');
            text.Append(entry);
        }
        public static string Text() { return text.ToString(); }
        public static int CornerCount() { return corners.Length; }
        public static float CornerX(int index) { return corners[index].x; }
        public static float CornerZ(int index) { return corners[index].z; }
    }

    // The scene's transform mover, which the test registers: the core assembly has no
    // position setter yet.
    public static class Mover
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPosition(Component component, ref Vector3f position);
    }

    public class Walker : ScriptBehaviour
    {
        public static Vector3f target = new Vector3f(20.0f, 0.0f, 32.0f);
        public static NavObstacle box;
        public static Vector3f boxMovedTo = new Vector3f(32.0f, 0.0f, 8.0f);

        public static void SetBox(NavObstacle value) { box = value; }

        NavAgent agent;
        int frame;
        bool sent;
        bool arrived;

        void Update()
        {
            ++frame;
            if (agent == null)
                agent = GetComponent<NavAgent>();
            // The first frames let the resting box be carved out of the mesh.
            if (!sent && frame == 40) {
                sent = agent.SetDestination(target);
                Journal.Note(sent ? "sent" : "refused");
                return;
            }
            if (!sent || arrived)
                return;
            if (Journal.corners.Length == 0 && agent.hasPath && !agent.pathPending) {
                Vector3f[] buffer = new Vector3f[32];
                int count = agent.GetPathCorners(buffer);
                Journal.corners = new Vector3f[count];
                Array.Copy(buffer, Journal.corners, count);
                Journal.Note("corners");
            }
            if (!agent.pathPending && agent.remainingDistance <= 0.05f) {
                arrived = true;
                Journal.Note("arrived");
                Mover.SetPosition(box, ref boxMovedTo);
                Journal.Note("moved");
            }
        }
    }

    public static class Cases
    {
        static string Kind(Action action)
        {
            try {
                action();
                return "none";
            } catch (Exception exception) {
                return exception.GetType().Name;
            }
        }

        // A destroyed agent and a null path, as scripts meet them.
        public static string Exceptions(NavAgent destroyed, NavAgent live)
        {
            NavPath path = new NavPath();
            string kinds = Kind(() => { float r = destroyed.radius; }) + " " +
                           Kind(() => destroyed.SetDestination(new Vector3f(1, 0, 1))) + " " +
                           Kind(() => Engine.Core.Navigation.CalculatePath(new Vector3f(1, 0, 1), new Vector3f(2, 0, 2), -1, null)) + " " +
                           Kind(() => live.CalculatePath(new Vector3f(2, 0, 2), null)) + " " +
                           Kind(() => path.Dispose()) + " " + Kind(() => path.Dispose()) + " " +
                           Kind(() => { NavPathStatus s = path.status; });
            return kinds;
        }
    }
}
