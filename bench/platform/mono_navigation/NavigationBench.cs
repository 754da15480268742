// The script loop of the navigation dispatch benchmark: an agent's remaining distance read
// through the engine's native call.
using System;
using Engine.Core;

namespace EngineBench.Navigation
{
    public static class Loops
    {
        static NavAgent target;

        public static void SetTarget(NavAgent agent) { target = agent; }

        // How many reads answered a distance (every one does while the agent is in the crowd).
        public static int ReadRemainingDistance(int count)
        {
            NavAgent agent = target;
            int read = 0;
            for (int i = 0; i < count; ++i)
                if (agent.remainingDistance >= 0.0f)
                    ++read;
            return read;
        }
    }
}
