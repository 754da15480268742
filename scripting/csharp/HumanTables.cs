// Humanoid descriptions: the human bone and degree-of-freedom tables, the bone structs a script
// describes a rig with, and rigs built from them. The engine reads the structs' fields by name.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core.Animation
{
    // A transform of the model: its name, its parent's name and its reference pose.
    [StructLayout(LayoutKind.Sequential)]
    public struct SkeletonBone
    {
        public string name;
        public string parentName;
        public Vector3f position;
        public Quaternionf rotation;
        public Vector3f scale;
    }

    // Which transform of the model (boneName) plays which human bone (humanName), with its
    // limits in degrees; useDefaultValues 1 keeps the default limits.
    [StructLayout(LayoutKind.Sequential)]
    public struct HumanBone
    {
        public string boneName;
        public string humanName;
        public Vector3f limitMin;
        public Vector3f limitMax;
        public Vector3f limitCentre;
        public float axisLength;
        public int useDefaultValues;
    }

    public sealed class RigAsset : Engine.Core.EngineObject
    {
        // False for a rig whose build failed.
        public bool isValid { get { return IsValidInternal(); } }
        public bool isHuman { get { return IsHumanInternal(); } }
        public bool hasRootMotionNode { get { return HasRootNodeInternal(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsValidInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsHumanInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HasRootNodeInternal();
    }

    // A failed build is reported and still gives a rig, whose isValid is false.
    public static class RigBuilder
    {
        public static RigAsset BuildHumanoid(Engine.Core.Entity root, HumanBone[] human, SkeletonBone[] skeleton)
        {
            return BuildHumanoidRigInternal(root, human, skeleton);
        }
        public static RigAsset BuildGeneric(Engine.Core.Entity root, string rootMotionTransformName)
        {
            return BuildGenericRigInternal(root, rootMotionTransformName);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern RigAsset BuildHumanoidRigInternal(Engine.Core.Entity root, HumanBone[] human, SkeletonBone[] skeleton);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RigAsset BuildGenericRigInternal(Engine.Core.Entity root, string rootMotionTransformName);
    }

    // Bones 0-23 the body's, 24-38 the first hand's, 39-53 the second's; an index out of range
    // gives -1, 0 or false.
    public static class HumanTables
    {
        public static int boneCount { get { return GetBoneCountInternal(); } }
        public static int dofCount { get { return GetDofCountInternal(); } }
        public static string[] boneNames { get { return GetBoneNamesInternal(); } }
        public static string[] dofNames { get { return GetDofNamesInternal(); } }
        public static int DofOfBone(int bone, int axis) { return BoneAxisToDofInternal(bone, axis); }
        public static int BoneOfDof(int dof) { return DofToBoneInternal(dof); }
        public static bool IsRequired(int bone) { return IsRequiredBoneInternal(bone); }
        public static int requiredBoneCount { get { return GetRequiredBoneCountInternal(); } }
        public static int Parent(int bone) { return GetParentBoneInternal(bone); }
        public static float DefaultMin(int dof) { return GetDofDefaultMinInternal(dof); }
        public static float DefaultMax(int dof) { return GetDofDefaultMaxInternal(dof); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetBoneCountInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetDofCountInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string[] GetBoneNamesInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string[] GetDofNamesInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int BoneAxisToDofInternal(int bone, int axis);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int DofToBoneInternal(int dof);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsRequiredBoneInternal(int bone);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRequiredBoneCountInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetParentBoneInternal(int bone);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDofDefaultMinInternal(int dof);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDofDefaultMaxInternal(int dof);
    }
}
