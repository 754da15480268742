/*
 * Holds the settings of a reverb effect and sends them to its audio unit. Update is the one path
 * from fields to unit: it first lets a preset row replace most fields, then pushes the values one
 * by one. Choosing a preset runs that path at once, while reading stored fields only brings them
 * into range. Because a row is written into the fields themselves, the values it replaces are not
 * kept.
 */
#include "modules/audio/reverb_filter.h"

#include "objects/native_class_registration.h"
#include "platform/audio/builtin_units.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

using namespace AudioEngine;
namespace C = AudioFilterConstant;

void ReverbFilter::RegisterClass() { RegisterNativeClass<ReverbFilter, AudioFilterBase>("ReverbFilter"); }
void ReverbFilter::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ReverbFilter>::routines);
}

ReverbFilter::ReverbFilter(MemoryLabel label, CreateMode mode)
    : AudioFilterBase(label, mode, int32_t(UnitType::Reverb))
{
}

// Runs after the stored fields are read; Update applies no limits of its own. The preset is left
// alone, since a number without a row simply copies nothing.
void ReverbFilter::CheckConsistency()
{
    for (float* level : {&dryLevel, &room, &roomHF, &roomRolloffFactor, &roomLF})
        ClampField(*level, C::LowestLevel, 0.0f);
    ClampField(decayTime, C::Tenth, C::Twenty);
    ClampField(decayHFRatio, C::Tenth, C::Two);
    ClampField(reflectionsLevel, C::LowestLevel, C::Thousand);
    ClampField(reverbLevel, C::LowestLevel, C::TwoThousand);
    ClampField(reverbDelay, 0.0f, C::Tenth);
    ClampField(diffusion, 0.0f, C::Hundred);
    ClampField(density, 0.0f, C::Hundred);
    ClampField(hfReference, C::Twenty, C::HighestHFReference);
    ClampField(lfReference, C::Twenty, C::HighestFilterLFReference);
}

void ReverbFilter::Reset()
{
    // The base goes first, then the same defaults as the member initialisers are restored. Nothing
    // is sent to the unit after they are assigned, so an Update has to follow for them to be
    // heard.
    AudioFilterBase::Reset();
    dryLevel = room = roomHF = roomLF = reflectionsDelay = reverbLevel = 0.0f;
    roomRolloffFactor = C::Ten;
    decayTime = C::Unit;
    decayHFRatio = C::Half;
    reflectionsLevel = C::LowestLevel;
    reverbDelay = C::FilterReverbDelayDefault;
    diffusion = density = C::Hundred;
    hfReference = C::HighPassCutoffDefault;
    lfReference = C::FilterLFReferenceDefault;
    // A preset with a row would overwrite these defaults at the next Update.
    preset = int32_t(ReverbPreset::User);
}

void ReverbFilter::CopyPresetRow()
{
    // Leaving the fields untouched means that going from preset 10 to user keeps the arena's
    // values, such as the 7.24 decay time, as a starting point for edits.
    if (!ReverbPresetTable::IsRow(preset))
        return;
    const ReverbProperties& row = ReverbPresetTable::Row(preset);
    room = float(row.room);
    roomHF = float(row.roomHF);
    reflectionsLevel = float(row.reflections);
    reverbLevel = float(row.reverb);
    roomLF = float(row.roomLF);
    decayTime = row.decayTime;
    decayHFRatio = row.decayHFRatio;
    reverbDelay = row.reverbDelay;
    diffusion = row.diffusion;
    density = row.density;
    hfReference = row.hfReference;
    lfReference = row.lfReference;
}

void ReverbFilter::Update()
{
    // Must come before the parameters are sent, or the unit would get the values from before the
    // preset. It also means that a field edited by hand is lost here while a row preset is chosen.
    CopyPresetRow();
    SetUnitParameter(ReverbParameter::DryLevel, dryLevel);
    SetUnitParameter(ReverbParameter::Room, room);
    SetUnitParameter(ReverbParameter::RoomHF, roomHF);
    SetUnitParameter(ReverbParameter::DecayTime, decayTime);
    SetUnitParameter(ReverbParameter::DecayHFRatio, decayHFRatio);
    SetUnitParameter(ReverbParameter::ReflectionsLevel, reflectionsLevel);
    SetUnitParameter(ReverbParameter::ReflectionsDelay, reflectionsDelay);
    SetUnitParameter(ReverbParameter::ReverbLevel, reverbLevel);
    SetUnitParameter(ReverbParameter::ReverbDelay, reverbDelay);
    SetUnitParameter(ReverbParameter::Diffusion, diffusion);
    SetUnitParameter(ReverbParameter::Density, density);
    SetUnitParameter(ReverbParameter::HFReference, hfReference);
    SetUnitParameter(ReverbParameter::RoomLF, roomLF);
    SetUnitParameter(ReverbParameter::LFReference, lfReference);
}

void ReverbFilter::SetPreset(int32_t value)
{
    // Any number is stored as given, and one without a row acts as user.
    preset = value;
    Update();
}
