// An engine object of six scalar settings: one integer and five floats. A float set to a value
// equal to the stored one (0 and -0 included) leaves it as it is. A destroyed object raises
// NullReferenceException.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class ParameterObject : EngineObject
    {
        ParameterObject() { }

        public int intSetting { get { return GetIntSetting(); } set { SetIntSetting(value); } }
        public float floatA { set { SetFloatA(value); } }
        public float floatB { set { SetFloatB(value); } }
        public float floatC { get { return GetFloatC(); } set { SetFloatC(value); } }
        public float floatD { set { SetFloatD(value); } }
        public float floatE { set { SetFloatE(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetIntSetting();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIntSetting(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatA(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatB(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFloatC();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatC(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatD(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatE(float value);
    }
}
