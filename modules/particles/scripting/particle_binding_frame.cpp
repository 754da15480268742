#include "modules/particles/scripting/particle_binding_frame.h"

#include "modules/particles/render/particle_renderer.h"
#include "scripting/script_wrapper.h"

namespace ParticleFrame {

namespace {
template <class T>
T* NativeOf(ScriptObjectPtr wrapper)
{
    NativeObject* native = ScriptWrapper::NativeObjectOf(wrapper);
    return native != nullptr && native->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(native) : nullptr;
}
}  // namespace

ParticleSystem* SystemOf(ScriptObjectPtr wrapper) { return NativeOf<ParticleSystem>(wrapper); }

ParticleRenderer* RendererOf(ScriptObjectPtr wrapper) { return NativeOf<ParticleRenderer>(wrapper); }

void SyncJobs()
{
    if (ParticleManager* manager = ParticleManager::Get())
        manager->SyncBeforeAccess(true);
}

ParticleSystem& SystemOrRaise(ScriptObjectPtr wrapper, const char* message)
{
    ParticleSystem* system = SystemOf(wrapper);
    if (system == nullptr) {
        if (message == nullptr)
            ScriptException::ThrowNullReferenceNoMessage();
        ScriptException::ThrowNullReference("%s", message);
    }
    return *system;
}

}  // namespace ParticleFrame
