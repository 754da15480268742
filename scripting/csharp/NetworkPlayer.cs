// A peer of a multiplayer game by its player id: the server is player 0.
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        public int id;

        public NetworkPlayer(int id) { this.id = id; }

        public override string ToString() { return id.ToString(); }
    }
}
