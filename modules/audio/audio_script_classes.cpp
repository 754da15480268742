/*
 * Finds the script class and handler methods the audio code calls into, and keeps them in one
 * file-wide cache that Get hands out by reference. The first Get registers Build and Drop with the
 * script class cache; Drop empties the cache, and a later Get or Build fills it again.
 */
#include "modules/audio/audio_script_classes.h"

#include <atomic>

#include "modules/audio/audio_manager.h"
#include "modules/audio/script_sample_buffers.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"

namespace {

AudioScriptClasses cache;
bool built = false;
bool registered = false;
std::atomic<uint32_t> generation{1};

ScriptMethodHandle OneParameterMethod(ScriptClassPtr klass, const char* name)
{
    return klass != nullptr ? ScriptClass::FindMethod(klass, name, 1, ScriptMethodFilter::InstanceOnly)
                            : ScriptMethodHandle{};
}

}  // namespace

void AudioScriptClasses::Build()
{
    // Moved on before the cache is touched: a reader that still holds the former number can tell
    // its methods are outdated.
    generation.fetch_add(1, std::memory_order_acq_rel);
    ScriptClassPtr clipClass = ScriptCore::FindEngineClass(ClipClassName);
    cache.clipReadHandler = OneParameterMethod(clipClass, ReadHandlerName);
    cache.clipPositionHandler = OneParameterMethod(clipClass, PositionHandlerName);
    cache.captureDeviceInfoClass = ScriptCore::FindEngineClass(CaptureDeviceInfoClassName);
    built = true;
}

void AudioScriptClasses::Drop()
{
    generation.fetch_add(1, std::memory_order_acq_rel);
    cache = AudioScriptClasses{};
    built = false;
    // The shared arrays belong to the runtime's domain that goes; the next need makes new ones.
    if (AudioManager* manager = AudioManager::Get())
        if (ScriptSampleBuffers* buffers = manager->ExistingScriptSampleBuffers())
            buffers->FreeArrays();
}

const AudioScriptClasses& AudioScriptClasses::Get()
{
    if (!built) {
        // Drop clears built but not registered, so a rebuild after a reload does not register a
        // second time.
        if (!registered) {
            ScriptClassCache::Register(&AudioScriptClasses::Build, &AudioScriptClasses::Drop);
            registered = true;
        }
        Build();
    }
    return cache;
}

uint32_t AudioScriptClasses::Generation() { return generation.load(std::memory_order_acquire); }
