// An entity's identity on the network: it calls its behaviours' remote-call methods on other
// peers and synchronises the state of what it observes.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    // Who gets a remote call: the server, every other peer or every peer (the caller too);
    // the buffered ones are also kept for players who join later.
    public enum RemoteCallMode
    {
        Server = 0,
        Others = 1,
        All = 2,
        OthersBuffered = 5,
        AllBuffered = 6,
    }

    // How a view sends its observed state: not at all, reliable deltas, or whole values
    // unreliably.
    public enum NetworkStateSynchronization
    {
        Off = 0,
        ReliableDeltaCompressed = 1,
        Unreliable = 2,
    }

    public sealed class NetworkView : Behaviour
    {
        public NetworkViewID viewID
        {
            get { NetworkViewID id; GetViewId(out id); return id; }
            set { SetViewId(ref value); }
        }

        public void RPC(string name, RemoteCallMode mode, params object[] arguments) { SendRpc(name, (int)mode, arguments); }
        public void RPC(string name, NetworkPlayer target, params object[] arguments) { SendRpcToPlayer(name, ref target, arguments); }
        public void SetStateSynchronization(NetworkStateSynchronization mode) { SetSynchronization((int)mode); }
        // Whether the player gets this view's states; false when the player is not connected.
        public bool SetScope(NetworkPlayer player, bool relevant) { return SetScope(ref player, relevant); }

        // The view's group (0 to 31): group switches and masks filter its calls and states.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGroup(int group);
        // The component or entity whose state the view sends; null for none.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetObserved(EngineObject observed);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SendRpc(string name, int mode, object[] arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SendRpcToPlayer(string name, ref NetworkPlayer target, object[] arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetViewId(out NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetViewId(ref NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSynchronization(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SetScope(ref NetworkPlayer player, bool relevant);
    }
}
