// A controller's root motion and body, its humanoid goals and hints (numbered 0 to 3: any other
// number changes nothing and reads as zero), look-at and target matching.
using System.Runtime.CompilerServices;

namespace Engine.Core.Animation
{
    public partial class AnimationController
    {
        public Vector3f deltaPosition { get { Vector3f v; GetDeltaPositionInternal(out v); return v; } }
        public Quaternionf deltaRotation { get { Quaternionf q; GetDeltaRotationInternal(out q); return q; } }
        public Vector3f velocity { get { Vector3f v; GetVelocityInternal(out v); return v; } }
        public Vector3f angularVelocity { get { Vector3f v; GetAngularVelocityInternal(out v); return v; } }
        public Vector3f pivotPosition { get { Vector3f v; GetPivotPositionInternal(out v); return v; } }
        public Vector3f targetPosition { get { Vector3f v; GetTargetPositionInternal(out v); return v; } }
        public Quaternionf targetRotation { get { Quaternionf q; GetTargetRotationInternal(out q); return q; } }
        public Vector3f rootPosition
        {
            get { Vector3f v; GetRootPositionInternal(out v); return v; }
            set { SetRootPositionInternal(ref value); }
        }
        public Quaternionf rootRotation
        {
            get { Quaternionf q; GetRootRotationInternal(out q); return q; }
            set { SetRootRotationInternal(ref value); }
        }
        public Vector3f bodyPosition
        {
            get { Vector3f v; GetBodyPositionInternal(out v); return v; }
            set { SetBodyPositionInternal(ref value); }
        }
        // The identity for a controller that is not humanoid.
        public Quaternionf bodyRotation
        {
            get { Quaternionf q = new Quaternionf(0, 0, 0, 1); GetBodyRotationInternal(ref q); return q; }
            set { SetBodyRotationInternal(ref value); }
        }
        public float pivotWeight { get { return GetPivotWeightInternal(); } }
        // The scale of the humanoid pose the controller made, 0 before it made one (humanScale is
        // the rig's, 1 without a rig).
        public float humanoidScale { get { return GetHumanoidScaleInternal(); } }
        public bool applyRootMotion { get { return GetApplyRootMotionInternal(); } set { SetApplyRootMotionInternal(value); } }
        public bool keepBlendedVelocity { get { return GetKeepBlendedVelocityInternal(); } set { SetKeepBlendedVelocityInternal(value); } }

        public Vector3f GetIKPosition(int goal) { Vector3f v; GetGoalPositionInternal(goal, out v); return v; }
        public void SetIKPosition(int goal, Vector3f position) { SetGoalPositionInternal(goal, ref position); }
        public Quaternionf GetIKRotation(int goal) { Quaternionf q; GetGoalRotationInternal(goal, out q); return q; }
        public void SetIKRotation(int goal, Quaternionf rotation) { SetGoalRotationInternal(goal, ref rotation); }
        public float GetIKPositionWeight(int goal) { return GetGoalPositionWeightInternal(goal); }
        public void SetIKPositionWeight(int goal, float weight) { SetGoalPositionWeightInternal(goal, weight); }
        public float GetIKRotationWeight(int goal) { return GetGoalRotationWeightInternal(goal); }
        public void SetIKRotationWeight(int goal, float weight) { SetGoalRotationWeightInternal(goal, weight); }
        public Vector3f GetIKHintPosition(int hint) { Vector3f v; GetHintPositionInternal(hint, out v); return v; }
        public void SetIKHintPosition(int hint, Vector3f position) { SetHintPositionInternal(hint, ref position); }
        public float GetIKHintPositionWeight(int hint) { return GetHintWeightInternal(hint); }
        public void SetIKHintPositionWeight(int hint, float weight) { SetHintWeightInternal(hint, weight); }
        public void SetLookAtPosition(Vector3f position) { SetLookAtPositionInternal(ref position); }
        public void SetLookAtWeight(float weight, float body = 0, float head = 1, float eyes = 0, float clamp = 0.5f)
        {
            SetLookAtWeightsInternal(weight, body, head, eyes, clamp);
        }
        public void SetBoneLocalRotation(int humanBone, Quaternionf rotation) { SetHumanBoneLocalRotationInternal(humanBone, ref rotation); }

        // Body part 0 to 5; times are fractions of the current state's loop.
        public void MatchTarget(Vector3f position, Quaternionf rotation, int bodyPart, Vector3f positionWeight,
                                float rotationWeight, float startNormalizedTime, float targetNormalizedTime)
        {
            MatchTargetInternal(ref position, ref rotation, bodyPart, ref positionWeight, rotationWeight,
                                startNormalizedTime, targetNormalizedTime);
        }
        public void InterruptMatchTarget(bool completeMatch = true) { StopMatchingInternal(completeMatch); }
        public bool isMatchingTarget { get { return IsMatchingInternal(); } }
        public void SetTarget(int bodyPart, float targetNormalizedTime) { SetTargetInternal(bodyPart, targetNormalizedTime); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetDeltaPositionInternal(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetDeltaRotationInternal(out Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVelocityInternal(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAngularVelocityInternal(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPivotPositionInternal(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTargetPositionInternal(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTargetRotationInternal(out Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRootPositionInternal(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRootPositionInternal(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRootRotationInternal(out Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRootRotationInternal(ref Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBodyPositionInternal(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBodyPositionInternal(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBodyRotationInternal(ref Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBodyRotationInternal(ref Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetPivotWeightInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHumanoidScaleInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetApplyRootMotionInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetApplyRootMotionInternal(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetKeepBlendedVelocityInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetKeepBlendedVelocityInternal(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetGoalPositionInternal(int goal, out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGoalPositionInternal(int goal, ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetGoalRotationInternal(int goal, out Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGoalRotationInternal(int goal, ref Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetGoalPositionWeightInternal(int goal);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGoalPositionWeightInternal(int goal, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetGoalRotationWeightInternal(int goal);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGoalRotationWeightInternal(int goal, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetHintPositionInternal(int hint, out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHintPositionInternal(int hint, ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHintWeightInternal(int hint);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHintWeightInternal(int hint, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLookAtPositionInternal(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLookAtWeightsInternal(float weight, float body, float head, float eyes, float clamp);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHumanBoneLocalRotationInternal(int humanBone, ref Quaternionf rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void MatchTargetInternal(ref Vector3f position, ref Quaternionf rotation, int bodyPart, ref Vector3f positionWeight, float rotationWeight, float startTime, float targetTime);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StopMatchingInternal(bool complete);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsMatchingInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTargetInternal(int bodyPart, float targetTime);
    }
}
