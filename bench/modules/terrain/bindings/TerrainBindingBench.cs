// The script loops of the terrain binding benchmark: whole-map height reads, summing one sample
// of each returned array so that no read can be skipped, and the allocation of such arrays alone.
using Engine.Core;

namespace EngineBench.Terrain
{
    public static class Loops
    {
        public static float ReadHeights(TerrainData data, int count)
        {
            int width = data.heightmapWidth;
            int height = data.heightmapHeight;
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += data.GetHeights(0, 0, width, height)[height / 2, width / 2];
            return sum;
        }

        // The result arrays alone, written at one element as the read loop reads one: what the
        // runtime's allocation costs a call.
        public static float NewArrays(int side, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i) {
                float[,] heights = new float[side, side];
                heights[side / 2, side / 2] = 1.0f;
                sum += heights[side / 2, side / 2];
            }
            return sum;
        }

        // The result arrays allocated and written whole, row by row, as the native read fills
        // them: the runtime's fresh memory with every page touched, and the script's own stores.
        public static float FillNewArrays(int side, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i) {
                float[,] heights = new float[side, side];
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        heights[y, x] = 1.0f;
                sum += heights[side / 2, side / 2];
            }
            return sum;
        }
    }
}
