#include "modules/particles/scripting/particle_binding_frame.h"

#include "modules/particles/render/particle_renderer.h"

namespace ParticleFrame {

ParticleRenderer* RendererOf(ScriptObjectPtr wrapper)
{
    NativeObject* native = NativeOf(wrapper);
    return native != nullptr && native->IsDerivedFrom(ParticleRenderer::typeRecord) ? static_cast<ParticleRenderer*>(native)
                                                                                      : nullptr;
}

void RaiseMissing(const char* message)
{
    if (message == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    ScriptException::ThrowNullReference("%s", message);
}

}  // namespace ParticleFrame
