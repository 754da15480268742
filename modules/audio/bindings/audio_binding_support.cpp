/*
 * Copies animation curves between native records and script objects, and prepares script calls
 * that read the audio output. OutputSamples gets its system through SystemOrReport, so both treat
 * a missing system alike. Scripts receive copies of curves, so changing one leaves the native
 * curve as it was.
 */
#include "modules/audio/bindings/audio_binding_support.h"

#include "core/log/report.h"
#include "math/curves/animation_curve.h"
#include "modules/audio/audio_manager.h"
#include "platform/audio/audio_system.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_convert_native_backed.h"

const AnimationCurve* ScriptCurveRecord(ScriptObjectPtr curve)
{
    return static_cast<const AnimationCurve*>(ScriptNativeBacked::RecordOf(curve));
}

ScriptObjectPtr NewScriptCurve(const AnimationCurve& curve)
{
    ScriptClassPtr klass = ScriptNativeBacked::ClassOf(ScriptValueKind::AnimationCurve);
    if (klass == nullptr)
        return nullptr;
    ScriptObjectPtr object = ScriptNativeBacked::GetOrCreate(nullptr, klass);
    auto* record = static_cast<AnimationCurve*>(ScriptNativeBacked::RecordOf(object));
    if (record == nullptr)
        return nullptr;
    *record = curve;
    return object;
}

AudioEngine::System* SystemOrReport(AudioManager& manager)
{
    AudioEngine::System* system = manager.GetSystem();
    // Only the disabled setting is reported here; a system missing while audio is enabled gives
    // null without a message.
    if (system == nullptr && manager.disableAudio != 0)
        ReportAt("Audio is disabled in the project's audio settings.", ReportMode::Error);
    return system;
}

float* OutputSamples(ScriptArrayPtr samples, int32_t channel, AudioEngine::System*& system)
{
    if (samples == nullptr)
        ScriptException::ThrowArgumentNull("samples");
    AudioManager* manager = GetAudioManager();
    system = manager != nullptr ? SystemOrReport(*manager) : nullptr;
    if (system == nullptr)
        return nullptr;
    // The limit comes from the running system, so this check has to follow the system lookup. With
    // two output channels, 0 and 1 pass and 2 throws.
    const int32_t channels = system->OutputChannels();
    if (channel < 0 || channel >= channels)
        ScriptException::ThrowA("The channel must be between 0 and %d.", channels - 1);
    return reinterpret_cast<float*>(ScriptArray::ElementAddress(samples, 0, sizeof(float)));
}
