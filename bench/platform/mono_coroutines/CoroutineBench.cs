// The scripts of the coroutine benchmark: an empty update and a coroutine that yields null.
using System.Collections;
using Engine.Core;

namespace EngineBench.Coroutines
{
    public class Stepper : ScriptBehaviour
    {
        void Update()
        {
        }

        IEnumerator Loop()
        {
            while (true)
                yield return null;
        }
    }
}
