// The script loop of the command buffer benchmark: DrawMesh commands with a matrix and a
// property block recorded into one buffer, which is cleared before each run.
using Engine.Core;

namespace EngineBench.Render
{
    public static class Loops
    {
        static CommandBuffer buffer;
        static Mesh mesh;
        static MaterialPropertyBlock block;

        // The recorded size in bytes.
        public static int RecordDrawMeshes(int count)
        {
            if (buffer == null) {
                buffer = new CommandBuffer();
                mesh = new Mesh();
                block = new MaterialPropertyBlock();
                block.SetFloat(Shader.PropertyToId("_BenchValue"), 1.0f);
            }
            buffer.Clear();
            Matrix4x4f matrix = Matrix4x4f.Identity;
            for (int i = 0; i < count; ++i) {
                matrix.e03 = i;
                buffer.DrawMesh(mesh, matrix, null, 0, -1, block);
            }
            return buffer.sizeInBytes;
        }
    }
}
