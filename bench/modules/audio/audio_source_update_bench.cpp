// The audio source's per-frame update: AudioSource::UpdateChannels for 512 sources of 2
// channels each (a main channel and a one-shot, both attached to layer channels on the memory
// output), with the curve reads of every channel and its distance attenuation, which the layer
// asks for through the rolloff callback (AudioSource::RolloffCallback, hence
// CalculateDistanceAttenuation) once per channel in its update. Baseline in the same run:
// 1024 x (three AnimationCurve evaluations and one vector length) done alone.
//
// Target: within 2x of the baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <sndfile.h>

#include "core/containers/common_string_set.h"
#include "files/file_system.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_listener.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_module.h"
#include "modules/audio/audio_source.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "platform/audio/scripted_output.h"
#include "runtime/runtime_classes.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_registration.h"

namespace {

// Starts enough of the engine to play sound into a memory output, then times the channel update
// and rolloff callbacks of 512 sources against bare curve evaluation. StartScene does all the
// set-up once: it registers classes, creates the managers, writes a short sound file, and places
// the sources on a circle with both their channels playing. The timed loop walks the sources and
// the flat channel list in step, so the order in which that list is filled matters. The baseline
// needs no engine objects and uses curves and distances of the same shape.
constexpr int32_t Sources = 512;
constexpr const char* ClipFile = "audio_source_update_bench.wav";

// Curves of four keys, as a source's distance curves often are.
AnimationCurve FourKeys(float first, float last)
{
    AnimationCurve curve;
    for (int32_t key = 0; key < 4; ++key) {
        const float t = float(key) / 3.0f;
        // The value follows t squared with flat slopes: from 1 to 0 the four keys are 1, 0.889,
        // 0.556 and 0.
        curve.AddKey(Keyframe(t, first + (last - first) * t * t, 0.0f, 0.0f));
    }
    return curve;
}

struct Scene {
    std::vector<AudioSource*> sources;
    std::vector<AudioEngine::Channel*> channels;  // both of each source, in source order
};

// Returns the one scene, building it on the first call. It is allocated and never deleted, so no
// engine object is torn down through it at exit.
Scene& StartScene()
{
    static Scene* scene = [] {
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        AudioModule::RegisterClasses();
        // Comes after the core, runtime and audio classes have all been registered; the transfers
        // are registered later, once RunInitialise has run.
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        AudioModule::RegisterTransfers();
        MessageTable::Get().BuildMatrix();
        FileSystem::Create();
        auto* time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        // Chosen before the audio manager is loaded below, so no sound device is asked for.
        AudioEngine::SetDefaultOutputType(AudioEngine::OutputType::Memory);
        auto* audio = static_cast<AudioManager*>(ProduceObject(&AudioManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        audio->Reset();
        // The 1024 channels of the scene are more than the 255 real voices but fit within the 2048
        // virtual ones. Both counts are set before OnLoaded; raising Sources above 1024 would need
        // more virtual voices.
        audio->realVoiceCount = 255;
        audio->virtualVoiceCount = 2048;
        SetGlobalManager(AudioManager::GlobalManagerSlot, audio);
        audio->OnLoaded(LoadMode::AfterRead);

        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        const CoreString path = PathToAbsolute(ClipFile);
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // One second of a constant mono signal: 44100 frames at 44100 Hz.
        std::vector<float> samples(44100, 0.1f);
        sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
        sf_close(file);
        auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clip->Reset();
        clip->resource.path = ClipFile;
        // The clip's format is filled in by hand and has to agree with the file written above.
        clip->channels = 1;
        clip->frequency = 44100;
        clip->length = 1.0f;

        Entity* listener = Entity::CreateWithComponents("listener", {"Transform"});
        Entity::AddComponentsByName(listener, {"AudioListener"});
        auto* made = new Scene;
        for (int32_t index = 0; index < Sources; ++index) {
            Entity* entity = Entity::CreateWithComponents("source", {"Transform"});
            const float angle = 6.2831853f * float(index) / float(Sources);
            // A circle of radius 20 at height 1, so each source is sqrt(401), about 20.02, from
            // the origin.
            entity->GetTransform()->SetPosition({20.0f * std::cos(angle), 1.0f, 20.0f * std::sin(angle)});
            Entity::AddComponentsByName(entity, {"AudioSource"});
            auto* source = static_cast<AudioSource*>(entity->QueryComponentByTypeRange(AudioSource::typeRecord));
            source->SetClip(clip);
            // Looping keeps the main channel playing however long the benchmark runs.
            source->SetLoop(true);
            source->SetMaxDistance(100.0f);
            // Selects the custom rolloff curve, so the attenuation comes from a curve evaluation
            // rather than a built-in formula.
            source->SetRolloffMode(AudioRolloffMode::Custom);
            source->SetCustomCurve(source->rolloffCurve, FourKeys(1.0f, 0.0f));
            source->SetCustomCurve(source->spatialBlendCurve, FourKeys(1.0f, 0.5f));
            source->SetCustomCurve(source->spreadCurve, FourKeys(0.0f, 0.5f));
            source->SetCustomCurve(source->reverbZoneMixCurve, FourKeys(1.0f, 0.2f));
            // Play provides the source's main channel and PlayOneShot the second one; the channel
            // list below needs both to exist.
            source->Play();
            source->PlayOneShot(clip, 0.5f);
            made->sources.push_back(source);
        }
        // Runs once with every source started, before the channel pointers are collected.
        audio->Update();
        for (AudioSource* source : made->sources) {
            // Main channel first, then the one-shot, so source i owns entries 2i and 2i + 1. The
            // timed loop relies on this pairing.
            made->channels.push_back(source->GetMainChannel()->channel);
            made->channels.push_back(source->GetOneShots().front()->channel);
        }
        // The file is deleted only after the clip has been started from it and the channels exist.
        std::remove(path.c_str());
        return made;
    }();
    return *scene;
}

// Times one update of every source. The rolloff callback is called directly here for each of the
// two channels, in place of the layer's own update.
void SourceUpdateChannels(benchmark::State& state)
{
    Scene& scene = StartScene();
    for (auto _ : state) {
        for (size_t index = 0; index < scene.sources.size(); ++index) {
            scene.sources[index]->UpdateChannels();
            // For source 3 these are channels 6 and 7. The two results are summed and handed to
            // DoNotOptimize so that neither call can be dropped.
            float attenuation = AudioSource::RolloffCallback(scene.channels[2 * index], 0.0f);
            attenuation += AudioSource::RolloffCallback(scene.channels[2 * index + 1], 0.0f);
            benchmark::DoNotOptimize(attenuation);
        }
    }
    state.counters["Channels"] = double(scene.sources.size() * 2);
}

// The baseline: for each of 1024 positions, one per channel of the scene, it takes one vector
// length and evaluates three curves.
void CurveReadsAlone(benchmark::State& state)
{
    // The same end values as the scene's rolloff, spatial blend and spread curves; keep them in
    // step with StartScene.
    AnimationCurve rolloff = FourKeys(1.0f, 0.0f), blend = FourKeys(1.0f, 0.5f), spread = FourKeys(0.0f, 0.5f);
    std::vector<Vector3f> positions(1024);
    for (size_t index = 0; index < positions.size(); ++index) {
        const float angle = 6.2831853f * float(index) / float(positions.size());
        positions[index] = Vector3f{20.0f * std::cos(angle), 1.0f, 20.0f * std::sin(angle)};
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Vector3f& at : positions) {
            // Dividing by 100 matches the sources' maximum distance. Each position gives about
            // 0.2, between the first key at 0 and the second at 1/3, so each evaluation
            // interpolates.
            const float distance = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z) / 100.0f;
            sum += rolloff.Evaluate(distance) + blend.Evaluate(distance) + spread.Evaluate(distance);
        }
        // The sum is consumed once per pass, which keeps all the evaluations alive.
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(SourceUpdateChannels)->Unit(benchmark::kMicrosecond);
BENCHMARK(CurveReadsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
