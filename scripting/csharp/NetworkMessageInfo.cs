// What a remote call or a state update tells about its message: when it was sent (seconds of
// network time, -1 for none), the player who sent it and the view it is for.
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkMessageInfo
    {
        public double timestamp;
        public NetworkPlayer sender;
        public NetworkViewID networkView;
    }
}
