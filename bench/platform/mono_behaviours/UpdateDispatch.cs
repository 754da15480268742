// The behaviour class of the update-dispatch benchmark: an empty virtual update, and the
// managed loop making the same calls.
using Engine.Core;

namespace EngineBench
{
    public class Ticking : ScriptBehaviour
    {
        public virtual void Update() { }
    }

    public static class Ticks
    {
        public static void UpdateAll(Ticking[] items)
        {
            for (int index = 0; index < items.Length; ++index)
                items[index].Update();
        }
    }
}
