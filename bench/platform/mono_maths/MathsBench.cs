// The script loop of the maths benchmark: matrix inverses through the engine's native call,
// over 64 matrices made by the same formula as the C++ baseline's.
using System;
using Engine.Core;

namespace EngineBench.Maths
{
    public static class Loops
    {
        const int MatrixCount = 64;
        static Matrix4x4f[] matrices;

        // Element k of matrix i: sin((i * 16 + k) * 0.37) * 1.5 plus 4 on the diagonal, so every
        // matrix is well conditioned.
        public static void MakeMatrices()
        {
            matrices = new Matrix4x4f[MatrixCount];
            float[] values = new float[16];
            for (int i = 0; i < MatrixCount; ++i) {
                for (int k = 0; k < 16; ++k)
                    values[k] = (float)(Math.Sin((i * 16 + k) * 0.37) * 1.5) + (k % 5 == 0 ? 4.0f : 0.0f);
                Matrix4x4f m;
                m.e00 = values[0]; m.e10 = values[1]; m.e20 = values[2]; m.e30 = values[3];
                m.e01 = values[4]; m.e11 = values[5]; m.e21 = values[6]; m.e31 = values[7];
                m.e02 = values[8]; m.e12 = values[9]; m.e22 = values[10]; m.e32 = values[11];
                m.e03 = values[12]; m.e13 = values[13]; m.e23 = values[14]; m.e33 = values[15];
                matrices[i] = m;
            }
        }

        // The sum of the inverses' first elements, so the calls cannot be dropped.
        public static float InvertLoop(int count)
        {
            Matrix4x4f[] source = matrices;
            float sum = 0;
            for (int i = 0; i < count; ++i)
                sum += Engine.Core.Maths.Inverse(source[i & (MatrixCount - 1)]).e00;
            return sum;
        }
    }
}
