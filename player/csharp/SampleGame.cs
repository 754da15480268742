// The sample's user script assembly: a behaviour script, so that the player loads a user
// assembly beside the engine's core assembly.
using Engine.Core;

namespace Sample
{
    public class Spinner : ScriptBehaviour
    {
        public float degreesPerSecond = 90.0f;
    }
}
