// The engine's value types as scripts see them. Each struct has the byte layout of the engine's
// own record (field order, types, size): the engine copies them to and from its records in place
// and refuses a class whose size differs, so a field is never added, removed or reordered here
// without the engine's record changing with it.
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2f
    {
        public float x;
        public float y;

        public Vector2f(float x, float y) { this.x = x; this.y = y; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3f
    {
        public float x;
        public float y;
        public float z;

        public Vector3f(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector4f
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Vector4f(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }
    }

    // A rotation; the default value (all zero) is not the identity, which is (0, 0, 0, 1).
    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternionf
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternionf(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }

        public static Quaternionf Identity { get { return new Quaternionf(0, 0, 0, 1); } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Rectf
    {
        public float x;
        public float y;
        public float width;
        public float height;

        public Rectf(float x, float y, float width, float height)
        {
            this.x = x; this.y = y; this.width = width; this.height = height;
        }
    }

    // Sixteen floats in the engine's storage order, column by column: eRC is row R, column C.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4f
    {
        public float e00, e10, e20, e30;
        public float e01, e11, e21, e31;
        public float e02, e12, e22, e32;
        public float e03, e13, e23, e33;

        public static Matrix4x4f Identity
        {
            get
            {
                Matrix4x4f m = new Matrix4x4f();
                m.e00 = 1; m.e11 = 1; m.e22 = 1; m.e33 = 1;
                return m;
            }
        }

        // Element (row, column), 0 to 3 each, in the storage order above.
        public float this[int row, int column]
        {
            get { return this[Index(row, column)]; }
            set { this[Index(row, column)] = value; }
        }

        // Element i of the storage order (0 to 15).
        public float this[int index]
        {
            get
            {
                switch (index) {
                    case 0: return e00; case 1: return e10; case 2: return e20; case 3: return e30;
                    case 4: return e01; case 5: return e11; case 6: return e21; case 7: return e31;
                    case 8: return e02; case 9: return e12; case 10: return e22; case 11: return e32;
                    case 12: return e03; case 13: return e13; case 14: return e23; case 15: return e33;
                    default: throw new System.IndexOutOfRangeException("A matrix element index is 0 to 15");
                }
            }
            set
            {
                switch (index) {
                    case 0: e00 = value; break; case 1: e10 = value; break;
                    case 2: e20 = value; break; case 3: e30 = value; break;
                    case 4: e01 = value; break; case 5: e11 = value; break;
                    case 6: e21 = value; break; case 7: e31 = value; break;
                    case 8: e02 = value; break; case 9: e12 = value; break;
                    case 10: e22 = value; break; case 11: e32 = value; break;
                    case 12: e03 = value; break; case 13: e13 = value; break;
                    case 14: e23 = value; break; case 15: e33 = value; break;
                    default: throw new System.IndexOutOfRangeException("A matrix element index is 0 to 15");
                }
            }
        }

        private static int Index(int row, int column)
        {
            if (row < 0 || row > 3 || column < 0 || column > 3)
                throw new System.IndexOutOfRangeException("A matrix row or column is 0 to 3");
            return column * 4 + row;
        }
    }

    // A box by its centre and its half sizes.
    [StructLayout(LayoutKind.Sequential)]
    public struct AABB
    {
        public Vector3f center;
        public Vector3f extent;

        public AABB(Vector3f center, Vector3f extent) { this.center = center; this.extent = extent; }
    }

    // A ray by its origin and its direction.
    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        public Vector3f origin;
        public Vector3f direction;

        public Ray(Vector3f origin, Vector3f direction) { this.origin = origin; this.direction = direction; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ColorRGBAf
    {
        public float r;
        public float g;
        public float b;
        public float a;

        public ColorRGBAf(float r, float g, float b, float a) { this.r = r; this.g = g; this.b = b; this.a = a; }
    }

    // A colour of four bytes, stored in this byte order on every machine.
    [StructLayout(LayoutKind.Sequential)]
    public struct ColorRGBA32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        public ColorRGBA32(byte r, byte g, byte b, byte a) { this.r = r; this.g = g; this.b = b; this.a = a; }
    }

    // One bit per layer, layer 0 the lowest.
    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask
    {
        public uint bits;

        public LayerMask(uint bits) { this.bits = bits; }
    }
}
