// The 3D joints as scripts see them: the joint base and the hinge, spring, character and
// configurable joints, with their limit, spring, motor and drive records in the engine's
// layout. A joint whose native object is gone raises NullReferenceException from every call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct JointSpring
    {
        public float spring;
        public float damper;
        public float targetPosition;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor
    {
        public float targetVelocity;
        public float force;
        int freeSpinWord;
        public bool freeSpin { get { return freeSpinWord != 0; } set { freeSpinWord = value ? 1 : 0; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointLimits
    {
        public float min;
        public float max;
        public float bounciness;
        public float bounceMinVelocity;
        public float contactDistance;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SoftJointLimitSpring
    {
        public float spring;
        public float damper;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SoftJointLimit
    {
        public float limit;
        public float bounciness;
        public float contactDistance;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointDrive
    {
        public float positionSpring;
        public float positionDamper;
        public float maximumForce;
    }

    public enum ConfigurableJointMotion
    {
        Locked = 0,
        Limited = 1,
        Free = 2,
    }

    public class Joint : Component
    {
        public Rigidbody connectedBody { get { return GetConnectedBody(); } set { SetConnectedBody(value); } }
        public Vector3f axis { get { Vector3f v; GetAxis(out v); return v; } set { SetAxis(ref value); } }
        public Vector3f anchor { get { Vector3f v; GetAnchor(out v); return v; } set { SetAnchor(ref value); } }
        public Vector3f connectedAnchor { get { Vector3f v; GetConnectedAnchor(out v); return v; } set { SetConnectedAnchor(ref value); } }
        public bool autoConfigureConnectedAnchor { get { return GetAutoConfigureConnectedAnchor(); } set { SetAutoConfigureConnectedAnchor(value); } }
        public float breakForce { get { return GetBreakForce(); } set { SetBreakForce(value); } }
        public float breakTorque { get { return GetBreakTorque(); } set { SetBreakTorque(value); } }
        public bool enableCollision { get { return GetEnableCollision(); } set { SetEnableCollision(value); } }
        public bool enablePreprocessing { get { return GetEnablePreprocessing(); } set { SetEnablePreprocessing(value); } }
        public Vector3f currentForce { get { Vector3f v; GetCurrentForce(out v); return v; } }
        public Vector3f currentTorque { get { Vector3f v; GetCurrentTorque(out v); return v; } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Rigidbody GetConnectedBody();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetConnectedBody(Rigidbody body);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAxis(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAxis(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAnchor(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnchor(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetConnectedAnchor(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetConnectedAnchor(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoConfigureConnectedAnchor();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoConfigureConnectedAnchor(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBreakForce();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBreakForce(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBreakTorque();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBreakTorque(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetEnableCollision();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnableCollision(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetEnablePreprocessing();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnablePreprocessing(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCurrentForce(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCurrentTorque(out Vector3f value);
    }

    public class FixedJoint : Joint
    {
    }

    public class HingeJoint : Joint
    {
        public JointMotor motor { get { JointMotor v; GetMotor(out v); return v; } set { SetMotor(ref value); } }
        public JointLimits limits { get { JointLimits v; GetLimits(out v); return v; } set { SetLimits(ref value); } }
        public JointSpring spring { get { JointSpring v; GetSpring(out v); return v; } set { SetSpring(ref value); } }
        public bool useMotor { get { return GetUseMotor(); } set { SetUseMotor(value); } }
        public bool useLimits { get { return GetUseLimits(); } set { SetUseLimits(value); } }
        public bool useSpring { get { return GetUseSpring(); } set { SetUseSpring(value); } }
        public float velocity { get { return GetVelocity(); } }
        public float angle { get { return GetAngle(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMotor(out JointMotor value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMotor(ref JointMotor value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLimits(out JointLimits value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLimits(ref JointLimits value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSpring(out JointSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSpring(ref JointSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseMotor();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseMotor(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseLimits();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseLimits(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseSpring();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseSpring(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetVelocity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAngle();
    }

    public class SpringJoint : Joint
    {
        public float spring { get { return GetSpring(); } set { SetSpring(value); } }
        public float damper { get { return GetDamper(); } set { SetDamper(value); } }
        public float minDistance { get { return GetMinDistance(); } set { SetMinDistance(value); } }
        public float maxDistance { get { return GetMaxDistance(); } set { SetMaxDistance(value); } }
        public float tolerance { get { return GetTolerance(); } set { SetTolerance(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSpring();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSpring(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDamper();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDamper(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMinDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMinDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMaxDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaxDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetTolerance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTolerance(float value);
    }

    public class CharacterJoint : Joint
    {
        public Vector3f swingAxis { get { Vector3f v; GetSwingAxis(out v); return v; } set { SetSwingAxis(ref value); } }
        public SoftJointLimitSpring twistLimitSpring { get { SoftJointLimitSpring v; GetTwistLimitSpring(out v); return v; } set { SetTwistLimitSpring(ref value); } }
        public SoftJointLimitSpring swingLimitSpring { get { SoftJointLimitSpring v; GetSwingLimitSpring(out v); return v; } set { SetSwingLimitSpring(ref value); } }
        public SoftJointLimit lowTwistLimit { get { SoftJointLimit v; GetLowTwistLimit(out v); return v; } set { SetLowTwistLimit(ref value); } }
        public SoftJointLimit highTwistLimit { get { SoftJointLimit v; GetHighTwistLimit(out v); return v; } set { SetHighTwistLimit(ref value); } }
        public SoftJointLimit swing1Limit { get { SoftJointLimit v; GetSwing1Limit(out v); return v; } set { SetSwing1Limit(ref value); } }
        public SoftJointLimit swing2Limit { get { SoftJointLimit v; GetSwing2Limit(out v); return v; } set { SetSwing2Limit(ref value); } }
        public bool enableProjection { get { return GetEnableProjection(); } set { SetEnableProjection(value); } }
        public float projectionDistance { get { return GetProjectionDistance(); } set { SetProjectionDistance(value); } }
        public float projectionAngle { get { return GetProjectionAngle(); } set { SetProjectionAngle(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSwingAxis(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSwingAxis(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTwistLimitSpring(out SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTwistLimitSpring(ref SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSwingLimitSpring(out SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSwingLimitSpring(ref SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLowTwistLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLowTwistLimit(ref SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetHighTwistLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHighTwistLimit(ref SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSwing1Limit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSwing1Limit(ref SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSwing2Limit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSwing2Limit(ref SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetEnableProjection();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnableProjection(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetProjectionDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetProjectionDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetProjectionAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetProjectionAngle(float value);
    }

    public class ConfigurableJoint : Joint
    {
        public Vector3f secondaryAxis { get { Vector3f v; GetSecondaryAxis(out v); return v; } set { SetSecondaryAxis(ref value); } }
        public ConfigurableJointMotion xMotion { get { return (ConfigurableJointMotion)GetXMotion(); } set { SetXMotion((int)value); } }
        public ConfigurableJointMotion yMotion { get { return (ConfigurableJointMotion)GetYMotion(); } set { SetYMotion((int)value); } }
        public ConfigurableJointMotion zMotion { get { return (ConfigurableJointMotion)GetZMotion(); } set { SetZMotion((int)value); } }
        public ConfigurableJointMotion angularXMotion { get { return (ConfigurableJointMotion)GetAngularXMotion(); } set { SetAngularXMotion((int)value); } }
        public ConfigurableJointMotion angularYMotion { get { return (ConfigurableJointMotion)GetAngularYMotion(); } set { SetAngularYMotion((int)value); } }
        public ConfigurableJointMotion angularZMotion { get { return (ConfigurableJointMotion)GetAngularZMotion(); } set { SetAngularZMotion((int)value); } }
        public SoftJointLimitSpring linearLimitSpring { get { SoftJointLimitSpring v; GetLinearLimitSpring(out v); return v; } set { SetLinearLimitSpring(ref value); } }
        public SoftJointLimitSpring angularXLimitSpring { get { SoftJointLimitSpring v; GetAngularXLimitSpring(out v); return v; } set { SetAngularXLimitSpring(ref value); } }
        public SoftJointLimitSpring angularYZLimitSpring { get { SoftJointLimitSpring v; GetAngularYZLimitSpring(out v); return v; } set { SetAngularYZLimitSpring(ref value); } }
        public SoftJointLimit linearLimit { get { SoftJointLimit v; GetLinearLimit(out v); return v; } set { SetLinearLimit(ref value); } }
        public SoftJointLimit lowAngularXLimit { get { SoftJointLimit v; GetLowAngularXLimit(out v); return v; } set { SetLowAngularXLimit(ref value); } }
        public SoftJointLimit highAngularXLimit { get { SoftJointLimit v; GetHighAngularXLimit(out v); return v; } set { SetHighAngularXLimit(ref value); } }
        public SoftJointLimit angularYLimit { get { SoftJointLimit v; GetAngularYLimit(out v); return v; } set { SetAngularYLimit(ref value); } }
        public SoftJointLimit angularZLimit { get { SoftJointLimit v; GetAngularZLimit(out v); return v; } set { SetAngularZLimit(ref value); } }
        public Vector3f targetPosition { get { Vector3f v; GetTargetPosition(out v); return v; } set { SetTargetPosition(ref value); } }
        public Vector3f targetVelocity { get { Vector3f v; GetTargetVelocity(out v); return v; } set { SetTargetVelocity(ref value); } }
        public JointDrive xDrive { get { JointDrive v; GetXDrive(out v); return v; } set { SetXDrive(ref value); } }
        public JointDrive yDrive { get { JointDrive v; GetYDrive(out v); return v; } set { SetYDrive(ref value); } }
        public JointDrive zDrive { get { JointDrive v; GetZDrive(out v); return v; } set { SetZDrive(ref value); } }
        public Quaternionf targetRotation { get { Quaternionf v; GetTargetRotation(out v); return v; } set { SetTargetRotation(ref value); } }
        public Vector3f targetAngularVelocity { get { Vector3f v; GetTargetAngularVelocity(out v); return v; } set { SetTargetAngularVelocity(ref value); } }
        public int rotationDriveMode { get { return GetRotationDriveMode(); } set { SetRotationDriveMode(value); } }
        public JointDrive angularXDrive { get { JointDrive v; GetAngularXDrive(out v); return v; } set { SetAngularXDrive(ref value); } }
        public JointDrive angularYZDrive { get { JointDrive v; GetAngularYZDrive(out v); return v; } set { SetAngularYZDrive(ref value); } }
        public JointDrive slerpDrive { get { JointDrive v; GetSlerpDrive(out v); return v; } set { SetSlerpDrive(ref value); } }
        public int projectionMode { get { return GetProjectionMode(); } set { SetProjectionMode(value); } }
        public float projectionDistance { get { return GetProjectionDistance(); } set { SetProjectionDistance(value); } }
        public float projectionAngle { get { return GetProjectionAngle(); } set { SetProjectionAngle(value); } }
        public bool configuredInWorldSpace { get { return GetConfiguredInWorldSpace(); } set { SetConfiguredInWorldSpace(value); } }
        public bool swapBodies { get { return GetSwapBodies(); } set { SetSwapBodies(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSecondaryAxis(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSecondaryAxis(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetXMotion();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetXMotion(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetYMotion();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetYMotion(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetZMotion();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetZMotion(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAngularXMotion();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularXMotion(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAngularYMotion();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularYMotion(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAngularZMotion();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularZMotion(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLinearLimitSpring(out SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLinearLimitSpring(ref SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAngularXLimitSpring(out SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularXLimitSpring(ref SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAngularYZLimitSpring(out SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularYZLimitSpring(ref SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLinearLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLinearLimit(ref SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLowAngularXLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLowAngularXLimit(ref SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetHighAngularXLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHighAngularXLimit(ref SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAngularYLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularYLimit(ref SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAngularZLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularZLimit(ref SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTargetPosition(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTargetPosition(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTargetVelocity(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTargetVelocity(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetXDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetXDrive(ref JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetYDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetYDrive(ref JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetZDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetZDrive(ref JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTargetRotation(out Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTargetRotation(ref Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTargetAngularVelocity(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTargetAngularVelocity(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRotationDriveMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRotationDriveMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAngularXDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularXDrive(ref JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAngularYZDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularYZDrive(ref JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSlerpDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSlerpDrive(ref JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetProjectionMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetProjectionMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetProjectionDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetProjectionDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetProjectionAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetProjectionAngle(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetConfiguredInWorldSpace();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetConfiguredInWorldSpace(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetSwapBodies();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSwapBodies(bool on);
    }
}
