// The script loops of the graphics binding benchmark: a property block's matrix array and a
// mesh's positions written and read from C#, each a fixed number of times.
using Engine.Core;

namespace EngineBench.Graphics
{
    public static class Loops
    {
        public const int MatrixCount = 1023;
        public const int PositionCount = 65535;
        static readonly Matrix4x4f[] matrices = new Matrix4x4f[MatrixCount];
        static readonly Vector3f[] positions = new Vector3f[PositionCount];
        static MaterialPropertyBlock block;
        static Mesh mesh;

        // The block's array length after the writes.
        public static int SetMatrixArrays(int count)
        {
            if (block == null)
                block = new MaterialPropertyBlock();
            int id = Shader.PropertyToId("_BenchMatrices");
            for (int i = 0; i < count; ++i)
                block.SetMatrixArray(id, matrices);
            return block.GetMatrixArray(id).Length;
        }

        // The mesh's vertex count after the writes.
        public static int SetPositions(int count)
        {
            if (mesh == null)
                mesh = new Mesh();
            for (int i = 0; i < count; ++i)
                mesh.vertices = positions;
            return mesh.vertexCount;
        }

        // The positions read in all.
        public static int ReadPositions(int count)
        {
            if (mesh == null) {
                mesh = new Mesh();
                mesh.vertices = positions;
            }
            int read = 0;
            for (int i = 0; i < count; ++i)
                read += mesh.vertices.Length;
            return read;
        }
    }
}
