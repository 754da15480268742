// Frame synchronisation of several instances in lock step: which node this instance is and
// whether it has lost step. Without the feature: not master, desynchronised, node index -1.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class ClusterSync
    {
        public static bool isMaster { get { return IsMaster(); } }
        public static bool isDesynchronised { get { return IsDesynchronised(); } }
        public static int nodeIndex { get { return GetNodeIndex(); } set { SetNodeIndex(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsMaster();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsDesynchronised();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNodeIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNodeIndex(int index);
    }
}
