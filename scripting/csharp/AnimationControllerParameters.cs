// A controller's parameters, named by text or by the id its name hashes to (HashName). A set or
// get that cannot act (no such parameter, another type, a controller not playing) is reported
// as a warning while warningsEnabled is on and changes nothing; a get then answers 0 or false.
using System.Runtime.CompilerServices;

namespace Engine.Core.Animation
{
    // One parameter of the playing controller: its name, type (1 float, 3 integer, 4 bool,
    // 9 trigger) and defaults.
    public sealed class AnimationParameter
    {
        public string name;
        public int type;
        public float defaultFloat;
        public int defaultInt;
        public bool defaultBool;
    }

    public partial class AnimationController
    {
        public void SetFloat(string name, float value) { SetFloatByNameInternal(name, value); }
        public void SetFloat(int id, float value) { SetFloatByIdInternal(id, value); }
        // Moves toward the value: dampTime is the time to close most of the distance.
        public void SetFloat(string name, float value, float dampTime, float deltaTime)
        {
            SetFloatDampedByNameInternal(name, value, dampTime, deltaTime);
        }
        public void SetFloat(int id, float value, float dampTime, float deltaTime)
        {
            SetFloatDampedByIdInternal(id, value, dampTime, deltaTime);
        }
        public float GetFloat(string name) { return GetFloatByNameInternal(name); }
        public float GetFloat(int id) { return GetFloatByIdInternal(id); }
        public void SetInteger(string name, int value) { SetIntegerByNameInternal(name, value); }
        public void SetInteger(int id, int value) { SetIntegerByIdInternal(id, value); }
        public int GetInteger(string name) { return GetIntegerByNameInternal(name); }
        public int GetInteger(int id) { return GetIntegerByIdInternal(id); }
        public void SetBool(string name, bool value) { SetBoolByNameInternal(name, value); }
        public void SetBool(int id, bool value) { SetBoolByIdInternal(id, value); }
        public bool GetBool(string name) { return GetBoolByNameInternal(name); }
        public bool GetBool(int id) { return GetBoolByIdInternal(id); }
        public void SetTrigger(string name) { SetTriggerByNameInternal(name); }
        public void SetTrigger(int id) { SetTriggerByIdInternal(id); }
        public void ResetTrigger(string name) { ResetTriggerByNameInternal(name); }
        public void ResetTrigger(int id) { ResetTriggerByIdInternal(id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterCurveDrivenByNameInternal(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterCurveDrivenByIdInternal(id); }
        // The id of a name: the CRC-32 of its UTF-8 bytes; 0 for null or empty.
        public static int HashName(string name) { return HashNameInternal(name); }
        public int parameterCount { get { return GetParameterCountInternal(); } }
        public AnimationParameter[] parameters { get { return GetParametersInternal(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatByNameInternal(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatByIdInternal(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatDampedByNameInternal(string name, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatDampedByIdInternal(int id, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFloatByNameInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFloatByIdInternal(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIntegerByNameInternal(string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIntegerByIdInternal(int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetIntegerByNameInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetIntegerByIdInternal(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBoolByNameInternal(string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBoolByIdInternal(int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetBoolByNameInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetBoolByIdInternal(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTriggerByNameInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTriggerByIdInternal(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ResetTriggerByNameInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ResetTriggerByIdInternal(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsParameterCurveDrivenByNameInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsParameterCurveDrivenByIdInternal(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetParameterCountInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationParameter[] GetParametersInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int HashNameInternal(string name);
    }
}
