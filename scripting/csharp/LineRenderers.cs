// The strip renderers as scripts see them: the line through points a script sets and the trail
// a moving object leaves. Both share their drawing settings (widths along the strip, colours,
// corner and cap vertices); changing one on a renderer that shares them with another gives it a
// copy of its own.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class PolylineRenderer : Renderer
    {
        public float startWidth { get { return GetStartWidth(); } set { SetStartWidth(value); } }
        public float endWidth { get { return GetEndWidth(); } set { SetEndWidth(value); } }
        public float widthMultiplier { get { return GetWidthMultiplier(); } set { SetWidthMultiplier(value); } }
        // A copy: changing it changes the renderer only when it is set back.
        public AnimationCurve widthCurve { get { return GetWidthCurve(); } set { SetWidthCurve(value); } }
        public ColorRGBAf startColor { get { ColorRGBAf value; GetStartColor(out value); return value; } set { SetStartColor(ref value); } }
        public ColorRGBAf endColor { get { ColorRGBAf value; GetEndColor(out value); return value; } set { SetEndColor(ref value); } }
        // A copy, as the width curve.
        public Gradient colorGradient { get { return GetColorGradient(); } set { SetColorGradient(value); } }
        public int numCornerVertices { get { return GetCornerVertexCount(); } set { SetCornerVertexCount(value); } }
        public int numCapVertices { get { return GetCapVertexCount(); } set { SetCapVertexCount(value); } }
        public int textureMode { get { return GetLineModeB(); } set { SetLineModeB(value); } }
        public int positionCount { get { return GetPositionCount(); } set { SetPositionCount(value); } }
        public bool useWorldSpace { get { return GetPointFlag(); } set { SetPointFlag(value); } }

        public void SetPosition(int index, Vector3f position) { SetPosition(index, ref position); }
        public Vector3f GetPosition(int index) { Vector3f value; GetPosition(index, out value); return value; }
        // Copies as many positions as both the array and the renderer hold; the count stays.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPositions(Vector3f[] positions);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetPositions(Vector3f[] positions);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPosition(int index, ref Vector3f position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPosition(int index, out Vector3f position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetPositionCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPositionCount(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetPointFlag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPointFlag(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStartWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStartWidth(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetEndWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEndWidth(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetWidthMultiplier();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWidthMultiplier(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationCurve GetWidthCurve();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWidthCurve(AnimationCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetStartColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStartColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetEndColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEndColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Gradient GetColorGradient();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColorGradient(Gradient gradient);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCornerVertexCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCornerVertexCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCapVertexCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCapVertexCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLineModeB();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLineModeB(int value);
    }

    public sealed class TrailRenderer : Renderer
    {
        public float startWidth { get { return GetStartWidth(); } set { SetStartWidth(value); } }
        public float endWidth { get { return GetEndWidth(); } set { SetEndWidth(value); } }
        public float widthMultiplier { get { return GetWidthMultiplier(); } set { SetWidthMultiplier(value); } }
        public AnimationCurve widthCurve { get { return GetWidthCurve(); } set { SetWidthCurve(value); } }
        public ColorRGBAf startColor { get { ColorRGBAf value; GetStartColor(out value); return value; } set { SetStartColor(ref value); } }
        public ColorRGBAf endColor { get { ColorRGBAf value; GetEndColor(out value); return value; } set { SetEndColor(ref value); } }
        public Gradient colorGradient { get { return GetColorGradient(); } set { SetColorGradient(value); } }
        public int numCornerVertices { get { return GetCornerVertexCount(); } set { SetCornerVertexCount(value); } }
        public int numCapVertices { get { return GetCapVertexCount(); } set { SetCapVertexCount(value); } }
        public int textureMode { get { return GetLineModeB(); } set { SetLineModeB(value); } }
        // Seconds a point lives.
        public float time { get { return GetPointLifetime(); } set { SetPointLifetime(value); } }
        public float minVertexDistance { get { return GetMinPointDistance(); } set { SetMinPointDistance(value); } }
        // An empty trail then destroys its entity.
        public bool autodestruct { get { return GetDestroyWhenEmpty(); } set { SetDestroyWhenEmpty(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();

        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetPointLifetime();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPointLifetime(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMinPointDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMinPointDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetDestroyWhenEmpty();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDestroyWhenEmpty(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStartWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStartWidth(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetEndWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEndWidth(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetWidthMultiplier();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWidthMultiplier(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationCurve GetWidthCurve();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWidthCurve(AnimationCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetStartColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStartColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetEndColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEndColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Gradient GetColorGradient();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColorGradient(Gradient gradient);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCornerVertexCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCornerVertexCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCapVertexCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCapVertexCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLineModeB();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLineModeB(int value);
    }
}
