// Fuzz target of the stored forms of the six filter components (classes 164 to 166 and 168 to
// 170) and of the reverb zone (167).
//
// Input: one selector byte, then the stored bytes. Selector modulo 3: 0 the stream read in
// this machine's byte order, 1 in the other, 2 the read by name against the class's own field
// tree; selector / 3 modulo 7 picks chorus, distortion, echo, high-pass, low-pass, reverb or
// a reverb zone. A zone must read into its ranges and drive a 3D reverb that the layer's
// update takes.
// After the read every clamped field must lie in its range (or be NaN, which the clamps pass
// on); then the filter makes its unit on the memory output, pushes its fields, and a square
// wave is mixed through it, not bypassed, for four blocks, which must stay finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/audio_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/audio/audio_filters.h"
#include "modules/audio/low_pass_filter.h"
#include "modules/audio/reverb_filter.h"
#include "modules/audio/reverb_zone.h"
#include "serialize/field_tree.h"

namespace {

using namespace AudioEngine;
namespace C = AudioFilterConstant;

constexpr size_t MaximumInputSize = 4096;

// In [floor, ceiling], or NaN.
bool Within(float value, float floor, float ceiling) { return std::isnan(value) || (value >= floor && value <= ceiling); }

bool InRange(AudioFilterBase& filter)
{
    if (auto* chorus = dynamic_cast<ChorusFilter*>(&filter))
        return Within(chorus->dryMix, 0.0f, C::Unit) && Within(chorus->wetMix3, 0.0f, C::Unit) &&
               Within(chorus->delay, C::Tenth, C::Hundred) && Within(chorus->rate, 0.0f, C::Twenty) &&
               Within(chorus->depth, 0.0f, C::Unit);
    if (auto* distortion = dynamic_cast<DistortionFilter*>(&filter))
        return Within(distortion->level, 0.0f, C::Unit);
    if (auto* echo = dynamic_cast<EchoFilter*>(&filter))
        return echo->delay >= EchoFilter::ShortestDelay && echo->delay <= EchoFilter::LongestDelay &&
               Within(echo->decayRatio, 0.0f, C::Unit) && Within(echo->wetMix, 0.0f, C::Unit);
    if (auto* highPass = dynamic_cast<HighPassFilter*>(&filter))
        return Within(highPass->cutoffFrequency, C::Ten, C::HighPassCutoffMaximum) &&
               Within(highPass->resonance, C::Unit, C::Ten);
    if (auto* lowPass = dynamic_cast<LowPassFilter*>(&filter)) {
        const float cutoff = lowPass->GetCutoffFrequency();
        return Within(lowPass->resonance, C::Unit, C::Ten) && !lowPass->GetCurve().keys.Empty() &&
               Within(cutoff, C::LowPassLowestFrequency, C::LowPassLowestFrequency + C::LowPassFrequencyRange) &&
               Within(lowPass->NormalizedCutoffAt(0.5f), 0.0f, C::Unit);
    }
    if (auto* reverb = dynamic_cast<ReverbFilter*>(&filter))
        return Within(reverb->room, C::LowestLevel, 0.0f) && Within(reverb->decayTime, C::Tenth, C::Twenty) &&
               Within(reverb->reverbLevel, C::LowestLevel, C::TwoThousand) &&
               Within(reverb->lfReference, C::Twenty, C::HighestFilterLFReference);
    return false;
}

int32_t Tone(UnitState*, const float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    for (uint32_t index = 0; index < length * uint32_t(channels); ++index)
        out[index] = (index / uint32_t(channels)) % 48 < 24 ? 0.5f : -0.5f;
    return Result::Ok;
}

bool ZoneInRange(const ReverbZone& zone)
{
    return std::isfinite(zone.minDistance) && std::isfinite(zone.maxDistance) && zone.minDistance >= 0.0f &&
           zone.maxDistance >= zone.minDistance && zone.room >= -10000 &&
           zone.room <= 0 && zone.reverb <= 2000 && zone.reflections <= 1000 &&
           Within(zone.decayTime, C::Tenth, C::Twenty) && Within(zone.hfReference, C::Thousand, C::HighestHFReference);
}

const TypeRecord* ClassOf(uint8_t selector)
{
    switch ((selector / 3) % 7) {
    case 6: return &ReverbZone::typeRecord;
    case 0: return &ChorusFilter::typeRecord;
    case 1: return &DistortionFilter::typeRecord;
    case 2: return &EchoFilter::typeRecord;
    case 3: return &HighPassFilter::typeRecord;
    case 4: return &LowPassFilter::typeRecord;
    default: return &ReverbFilter::typeRecord;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size == 0 || size > MaximumInputSize)
        return 0;
    AudioManager* manager = AudioClassesStartup::StartOnce();
    const uint8_t selector = data[0];
    NativeObject* object = ProduceObject(ClassOf(selector), 0, LabelCoreRecords, CreateMode::Normal);
    object->Reset();
    const uint8_t read = selector % 3;
    const FuzzReadContext context =
        read == 0 ? FuzzReadContext::Native : read == 1 ? FuzzReadContext::Swapped : FuzzReadContext::ByName;
    // A read by name runs against the class's own field tree.
    FieldTree tree(LabelTempThread);
    if (context == FuzzReadContext::ByName)
        FieldTree::BuildForObject(*object, tree, 0);
    ReadObjectFromFuzzInput(*object, context, &tree, false, data + 1, size - 1);
    if (auto* zone = dynamic_cast<ReverbZone*>(object)) {
        if (!ZoneInRange(*zone))
            __builtin_trap();
        zone->ActivateReverb();
        if (zone->GetReverb() == nullptr)
            __builtin_trap();
        manager->GetSystem()->Update();
        NativeObject::Destroy(zone);
        return 0;
    }
    auto* filter = static_cast<AudioFilterBase*>(object);
    if (!InRange(*filter))
        __builtin_trap();

    System* system = manager->GetSystem();
    ChannelGroup* group = nullptr;
    Unit* tone = nullptr;
    UnitDescription description;
    std::strcpy(description.name, "Tone");
    description.process = &Tone;
    if (system->CreateChannelGroup("fuzz", &group) != Result::Ok || system->CreateUnit(&description, &tone) != Result::Ok)
        __builtin_trap();
    Unit* unit = filter->GetOrCreateUnit();
    if (unit == nullptr)
        __builtin_trap();
    // The filter is on no entity, so its unit starts bypassed: the fields must be heard.
    unit->SetBypass(false);
    filter->Update();
    if (auto* lowPass = dynamic_cast<LowPassFilter*>(filter))
        lowPass->ApplyCutoff(lowPass->GetCutoffFrequency());
    group->AddUnit(unit, nullptr);
    system->PlayUnit(tone, group, false, nullptr);
    float out[2 * 1024];
    for (int32_t block = 0; block < 4; ++block) {
        system->MixFrames(1024, out);
        for (float sample : out)
            if (!std::isfinite(sample))
                __builtin_trap();
    }
    tone->Release();
    NativeObject::Destroy(filter);
    group->Release();
    return 0;
}
