/*
 * Keeps a zone's settings in range and hands them to one 3D reverb of the audio system.
 * AddToManager creates or wakes the reverb, and RemoveFromManager only makes it inactive, so the
 * object lives on until ReleaseReverb. What is sent comes from Properties, which reads a table row
 * or the zone's own fields; CopyPresetValues writes that record back into the fields. Apply sends
 * sphere and record, FrameUpdate the sphere alone, and both do nothing without a reverb.
 */
#include "modules/audio/reverb_zone.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "modules/audio/audio_error_string.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

using namespace AudioEngine;
namespace C = AudioFilterConstant;

namespace {

// Null unless the manager exists, audio is not disabled and the system has been made, so callers
// use GetSystem() on the result without another check.
AudioManager* RunningManager()
{
    AudioManager* manager = AudioManager::Get();
    return manager != nullptr && manager->disableAudio == 0 && manager->GetSystem() != nullptr ? manager : nullptr;
}

int32_t ClampInt(int32_t value, int32_t floor, int32_t ceiling)
{
    return value < floor ? floor : value > ceiling ? ceiling : value;
}

}  // namespace

void ReverbZone::RegisterClass() { RegisterNativeClass<ReverbZone, EnabledComponent>("ReverbZone"); }
void ReverbZone::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ReverbZone>::routines);
}

ReverbZone::ReverbZone(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode)
{
    managerNode.owner = this;
    CopyPresetValues();
}

ReverbZone::~ReverbZone()
{
    ReleaseReverb();
    managerNode.Unlink();
}

void ReverbZone::CheckConsistency()
{
    // A sphere of no finite size cannot be placed: such a distance takes its default.
    if (!std::isfinite(minDistance))
        minDistance = C::Ten;
    // minDistance is finite by now, which std::max relies on: an infinite or NaN maximum becomes
    // the default, or the minimum when that is larger.
    if (!std::isfinite(maxDistance))
        maxDistance = std::max(C::ZoneMaxDistanceDefault, minDistance);
    if (minDistance < 0.0f)
        minDistance = 0.0f;
    // Runs after the minimum is settled: with minimum -3 and maximum -5, the minimum becomes 0 and
    // the maximum follows it to 0.
    if (maxDistance < minDistance)
        maxDistance = minDistance;
    for (int32_t* level : {&room, &roomHF, &roomLF})
        *level = ClampInt(*level, LowestLevel, 0);
    reflections = ClampInt(reflections, LowestLevel, 1000);
    reverb = ClampInt(reverb, LowestLevel, 2000);
    ClampFieldPrecise(decayTime, C::TenthPrecise, double(C::Twenty));
    ClampFieldPrecise(decayHFRatio, C::TenthPrecise, double(C::Two));
    ClampField(reflectionsDelay, 0.0f, C::LongestZoneReflectionsDelay);
    ClampFieldPrecise(reverbDelay, 0.0, C::TenthPrecise);
    ClampFieldPrecise(hfReference, C::ThousandPrecise, double(C::HighestHFReference));
    ClampFieldPrecise(lfReference, double(C::Twenty), C::ThousandPrecise);
    ClampField(roomRolloffFactor, 0.0f, C::Ten);
    ClampFieldPrecise(diffusion, 0.0, C::HundredPrecise);
    ClampFieldPrecise(density, 0.0, C::HundredPrecise);
}

void ReverbZone::Reset()
{
    EnabledComponent::Reset();
    minDistance = C::Ten;
    maxDistance = C::ZoneMaxDistanceDefault;
    preset = int32_t(ReverbPreset::Generic);
    CopyPresetValues();
}

void ReverbZone::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    // For presets 0 to 26 the table row replaces the levels and times just loaded; the stored ones
    // count only with a preset outside the rows. Apply has no effect until a reverb exists.
    CopyPresetValues();
    Apply();
}

void ReverbZone::WillBeDestroyed()
{
    ReleaseReverb();
    if (managerNode.IsLinked())
        if (AudioManager* manager = AudioManager::Get())
            manager->RemoveReverbZone(*this);
}

void ReverbZone::AddToManager()
{
    ActivateReverb();
    if (AudioManager* manager = AudioManager::Get())
        manager->AddReverbZone(*this);
}

void ReverbZone::RemoveFromManager()
{
    // The reverb is kept, only inactive, so a later ActivateReverb finds it and skips the
    // creation.
    if (reverb3D != nullptr)
        reverb3D->SetActive(false);
    if (AudioManager* manager = AudioManager::Get())
        manager->RemoveReverbZone(*this);
}

void ReverbZone::ActivateReverb()
{
    AudioManager* manager = RunningManager();
    if (manager == nullptr)
        return;
    if (reverb3D == nullptr) {
        if (const int32_t result = manager->GetSystem()->CreateReverb3D(&reverb3D); result != Result::Ok) {
            reverb3D = nullptr;
            ReportAt(AudioErrorString(result), ReportMode::Error, GetInstanceId());
        }
    }
    if (reverb3D != nullptr)
        reverb3D->SetActive(true);
    // Reached without a reverb too: after a failed creation the units are still rewired and the
    // system updated, while Apply returns at once.
    manager->RewireReverbUnits();
    Apply();
    manager->GetSystem()->Update();
}

void ReverbZone::ReleaseReverb()
{
    // Together with the null set below, this lets WillBeDestroyed and the destructor both call the
    // method; a later ActivateReverb creates a new reverb.
    if (reverb3D == nullptr)
        return;
    reverb3D->Release();
    reverb3D = nullptr;
}

void ReverbZone::Apply()
{
    if (reverb3D == nullptr)
        return;
    FrameUpdate();
    const ReverbProperties properties = Properties();
    reverb3D->SetProperties(&properties);
}

void ReverbZone::FrameUpdate()
{
    if (reverb3D == nullptr || RunningManager() == nullptr)
        return;
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    // Without an entity or a transform the sphere is centred on the origin.
    const Vector3f at = transform != nullptr ? transform->GetPosition() : Vector3f{0.0f, 0.0f, 0.0f};
    const float position[3] = {at.x, at.y, at.z};
    reverb3D->Set3DAttributes(position, minDistance, maxDistance);
}

void ReverbZone::SetPreset(int32_t value)
{
    if (value == preset)
        return;
    // Going from preset 5 to 27 starts from the sound of row 5: the fields still hold what that
    // row put there, and Properties now reads them.
    preset = value;
    CopyPresetValues();
}

void ReverbZone::SetMinDistance(float value)
{
    // Stored as given, then corrected: a minimum of 40 against a maximum of 25 raises the maximum
    // to 40.
    minDistance = value;
    CheckConsistency();
    Apply();
}

void ReverbZone::SetMaxDistance(float value)
{
    // The minimum wins here: a maximum of 5 against a minimum of 10 ends as 10.
    maxDistance = value;
    CheckConsistency();
    Apply();
}

void ReverbZone::CopyPresetValues()
{
    // With a preset outside the rows this record was built from the zone's own fields, so the
    // assignments from it put back the same numbers.
    const ReverbProperties values = Properties();
    room = values.room;
    roomHF = values.roomHF;
    roomLF = values.roomLF;
    decayTime = values.decayTime;
    decayHFRatio = values.decayHFRatio;
    reflections = values.reflections;
    reflectionsDelay = values.reflectionsDelay;
    reverb = values.reverb;
    reverbDelay = values.reverbDelay;
    hfReference = values.hfReference;
    lfReference = values.lfReference;
    diffusion = values.diffusion;
    density = values.density;
    roomRolloffFactor = 0.0f;
}

ReverbProperties ReverbZone::Properties() const
{
    if (ReverbPresetTable::IsRow(preset))
        return ReverbPresetTable::Row(preset);
    ReverbProperties own;
    own.instance = 0;
    own.environment = -1;
    own.environmentDiffusion = C::Unit;
    own.room = room;
    own.roomHF = roomHF;
    own.roomLF = roomLF;
    own.decayTime = decayTime;
    own.decayHFRatio = decayHFRatio;
    own.decayLFRatio = C::Unit;
    own.reflections = reflections;
    own.reflectionsDelay = reflectionsDelay;
    own.reverb = reverb;
    own.reverbDelay = reverbDelay;
    own.modulationTime = C::ModulationTime;
    own.modulationDepth = 0.0f;
    own.hfReference = hfReference;
    own.lfReference = lfReference;
    own.diffusion = diffusion;
    own.density = density;
    own.flags = ReverbProperties::DefaultFlags;
    return own;
}
