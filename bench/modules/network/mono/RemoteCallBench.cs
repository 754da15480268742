// The script side of the remote-call marshalling benchmark: a behaviour with a four-parameter
// remote call that counts and drops what it gets, and the loop that sends it through a view.
using Engine.Core;

namespace EngineBench.RemoteCalls
{
    public class Target : ScriptBehaviour
    {
        public static int received;

        [RemoteCall]
        void Hit(int number, float real, Vector3f place, string text) { ++received; }
    }

    public static class Loops
    {
        // How many of the sends the view took.
        public static int Send(NetworkView view, int count)
        {
            Vector3f place = new Vector3f(1.0f, 2.0f, 3.0f);
            int sent = 0;
            for (int i = 0; i < count; ++i) {
                view.RPC("Hit", RemoteCallMode.Others, i, 2.5f, place, "sixteen-letters!");
                ++sent;
            }
            return sent;
        }

        public static int Received() { return Target.received; }
    }
}
