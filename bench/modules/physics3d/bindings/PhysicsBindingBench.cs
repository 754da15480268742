// The script loop of the 3D physics binding benchmark: every-hit ray casts through a column of
// boxes, counting the hits of each returned array.
using Engine.Core;

namespace EngineBench.Physics3D
{
    public static class Loops
    {
        public static int CastAll(int count, float x, float top, float distance)
        {
            Vector3f origin = new Vector3f(x, top, 0.0f);
            Vector3f down = new Vector3f(0.0f, -1.0f, 0.0f);
            int hits = 0;
            for (int i = 0; i < count; ++i)
                hits += Physics.RaycastAll(origin, down, distance).Length;
            return hits;
        }
    }
}
