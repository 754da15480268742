// A network view's id as the engine keeps it: the level prefix of a scene id, the number and
// the scene flag (1 for an id placed in a scene, 0 for an allocated one). All zero is no id.
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        public int prefix;
        public int number;
        public int sceneFlag;

        public override string ToString()
        {
            return sceneFlag != 0 ? "SceneID: " + number + " Level Prefix: " + prefix : "AllocatedID: " + number;
        }
    }
}
