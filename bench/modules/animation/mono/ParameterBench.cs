// The script loops of the parameter benchmarks: a controller's float parameter set and read
// by name and by id. Each answers the number of calls made, or -1 when a generation-0
// collection ran during them.
using System;
using Engine.Core.Animation;

namespace EngineBench.Animation
{
    public static class Loops
    {
        const string ParameterName = "speed";
        static AnimationController target;

        public static void SetTarget(AnimationController controller) { target = controller; }

        public static int SetFloatByName(int count)
        {
            AnimationController controller = target;
            int before = GC.CollectionCount(0);
            for (int i = 0; i < count; ++i)
                controller.SetFloat(ParameterName, i);
            return GC.CollectionCount(0) == before ? count : -1;
        }

        public static int SetFloatById(int count)
        {
            AnimationController controller = target;
            int id = AnimationController.HashName(ParameterName);
            int before = GC.CollectionCount(0);
            for (int i = 0; i < count; ++i)
                controller.SetFloat(id, i);
            return GC.CollectionCount(0) == before ? count : -1;
        }

        // The sum keeps the reads; it is compared with count times the value set before.
        public static int GetFloatByName(int count)
        {
            AnimationController controller = target;
            int before = GC.CollectionCount(0);
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += controller.GetFloat(ParameterName);
            return GC.CollectionCount(0) != before ? -1 : sum == 0.0f ? count : -2;
        }

        public static int GetFloatById(int count)
        {
            AnimationController controller = target;
            int id = AnimationController.HashName(ParameterName);
            int before = GC.CollectionCount(0);
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += controller.GetFloat(id);
            return GC.CollectionCount(0) != before ? -1 : sum == 0.0f ? count : -2;
        }
    }
}
