// An entity's position in the hierarchy; every entity's first component. Positions, directions
// and rotations are world-space unless named local; Euler angles are degrees, the angle of the
// two axis turns radians.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    // The axis orders of an Euler triple, first applied first.
    public enum RotationOrder
    {
        XYZ = 0,
        XZY = 1,
        YZX = 2,
        YXZ = 3,
        ZXY = 4,
        ZYX = 5,
    }

    public class Transform : Component
    {
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPosition(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPosition(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLocalPosition(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLocalPosition(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLocalEulerAngles(RotationOrder order, out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLocalEulerAngles(ref Vector3f degrees, RotationOrder order);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRotation(out Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRotation(ref Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLocalRotation(out Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLocalRotation(ref Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLocalScale(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLocalScale(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLossyScale(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Transform GetParent();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetWorldToLocalMatrix(out Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLocalToWorldMatrix(out Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RotateAroundWorldAxis(ref Vector3f axis, float radians);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RotateAroundLocalAxis(ref Vector3f axis, float radians);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void LookAt(ref Vector3f target, ref Vector3f up);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void TransformDirection(ref Vector3f value, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InverseTransformDirection(ref Vector3f value, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void TransformVector(ref Vector3f value, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InverseTransformVector(ref Vector3f value, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void TransformPoint(ref Vector3f value, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InverseTransformPoint(ref Vector3f value, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Transform GetRoot();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetSiblingIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetHasChanged();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHasChanged(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetHierarchyCapacity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHierarchyCapacity(int capacity);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetHierarchyCount();

        public Vector3f position
        {
            get { Vector3f value; GetPosition(out value); return value; }
            set { SetPosition(ref value); }
        }
        public Vector3f localPosition
        {
            get { Vector3f value; GetLocalPosition(out value); return value; }
            set { SetLocalPosition(ref value); }
        }
        public Vector3f localEulerAngles
        {
            get { return GetLocalEulerAngles(RotationOrder.ZXY); }
            set { SetLocalEulerAngles(value, RotationOrder.ZXY); }
        }
        public Vector3f GetLocalEulerAngles(RotationOrder order)
        {
            Vector3f value;
            GetLocalEulerAngles(order, out value);
            return value;
        }
        public void SetLocalEulerAngles(Vector3f degrees, RotationOrder order) { SetLocalEulerAngles(ref degrees, order); }
        public Quaternionf rotation
        {
            get { Quaternionf value; GetRotation(out value); return value; }
            set { SetRotation(ref value); }
        }
        public Quaternionf localRotation
        {
            get { Quaternionf value; GetLocalRotation(out value); return value; }
            set { SetLocalRotation(ref value); }
        }
        public Vector3f localScale
        {
            get { Vector3f value; GetLocalScale(out value); return value; }
            set { SetLocalScale(ref value); }
        }
        public Vector3f lossyScale { get { Vector3f value; GetLossyScale(out value); return value; } }
        public Matrix4x4f worldToLocalMatrix { get { Matrix4x4f value; GetWorldToLocalMatrix(out value); return value; } }
        public Matrix4x4f localToWorldMatrix { get { Matrix4x4f value; GetLocalToWorldMatrix(out value); return value; } }

        // A null parent makes the transform a root; the world pose is kept either way.
        public Transform parent { get { return GetParent(); } set { SetParent(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetParent(Transform parent);
        public Transform root { get { return GetRoot(); } }
        // Raises EngineException for an index outside the child list.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform GetChild(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DetachChildren();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAsFirstSibling();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAsLastSibling();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetSiblingIndex(int index);
        public int siblingIndex { get { return GetSiblingIndex(); } }
        // A path of names joined by '/', ".." for the parent; null when nothing matches.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform Find(string path);
        // Raises NullReferenceException for a null ancestor.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsChildOf(Transform ancestor);
        public bool hasChanged { get { return GetHasChanged(); } set { SetHasChanged(value); } }
        // A capacity below the hierarchy's count is raised to the count, with a warning.
        public int hierarchyCapacity { get { return GetHierarchyCapacity(); } set { SetHierarchyCapacity(value); } }
        public int hierarchyCount { get { return GetHierarchyCount(); } }

        public void RotateAroundWorldAxis(Vector3f axis, float radians) { RotateAroundWorldAxis(ref axis, radians); }
        public void RotateAroundLocalAxis(Vector3f axis, float radians) { RotateAroundLocalAxis(ref axis, radians); }
        public void LookAt(Vector3f target, Vector3f up) { LookAt(ref target, ref up); }
        public Vector3f TransformDirection(Vector3f value) { Vector3f result; TransformDirection(ref value, out result); return result; }
        public Vector3f InverseTransformDirection(Vector3f value) { Vector3f result; InverseTransformDirection(ref value, out result); return result; }
        public Vector3f TransformVector(Vector3f value) { Vector3f result; TransformVector(ref value, out result); return result; }
        public Vector3f InverseTransformVector(Vector3f value) { Vector3f result; InverseTransformVector(ref value, out result); return result; }
        public Vector3f TransformPoint(Vector3f value) { Vector3f result; TransformPoint(ref value, out result); return result; }
        public Vector3f InverseTransformPoint(Vector3f value) { Vector3f result; InverseTransformPoint(ref value, out result); return result; }

        // Live objects of the type: every one, or only the active ones of the loaded scenes.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject[] FindObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject[] FindActiveObjectsOfType(Type type);
    }
}
