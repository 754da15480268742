/*
 * Raises the frames' null-reference exceptions, passing the message as an argument, not as the
 * format.
 */
#include "modules/particles/scripting/particle_binding_frame.h"

namespace ParticleFrame {

void RaiseMissing(const char* message)
{
    if (message == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    ScriptException::ThrowNullReference("%s", message);
}

}  // namespace ParticleFrame
