// The script loops of the graphics binding benchmark: a property block's matrix array and a
// mesh's positions written and read from C#, each a fixed number of times, and a texture's
// pixels read and encoded to PNG.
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

        public const int TextureSide = 2048;
        static Texture2D picture;

        // The same structured picture as the native baseline's: neither side meets only flat runs.
        static Texture2D Picture()
        {
            if (picture != null)
                return picture;
            picture = new Texture2D(TextureSide, TextureSide, 4, false);
            ColorRGBA32[] pixels = new ColorRGBA32[TextureSide * TextureSide];
            for (int y = 0; y < TextureSide; ++y)
                for (int x = 0; x < TextureSide; ++x)
                    pixels[y * TextureSide + x] = new ColorRGBA32((byte)(x + y * 3 + ((x ^ y) & 15)),
                        (byte)(x * 2 + y * 3 + ((x ^ y) & 15)), (byte)(x * 3 + y * 3 + ((x ^ y) & 15)),
                        (byte)(x * 4 + y * 3 + ((x ^ y) & 15)));
            picture.SetPixels32(pixels);
            return picture;
        }

        // The bytes of the last PNG after count reads and encodes.
        public static int ReadAndEncode(int count)
        {
            Texture2D texture = Picture();
            int bytes = 0;
            for (int i = 0; i < count; ++i) {
                ColorRGBA32[] pixels = texture.GetPixels32();
                if (pixels.Length != TextureSide * TextureSide)
                    return -2;
                bytes = texture.EncodeToPNG().Length;
            }
            return bytes;
        }
    }
}
