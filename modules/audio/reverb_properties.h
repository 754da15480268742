#pragma once
// ReverbPresetTable: the 27 rows of the reverb record (platform/audio/reverb_properties.h)
// that presets 0 to 26 select; preset 27, and every number outside 0 to 26, means a record
// built from a zone's own values.

#include <cstdint>

#include "platform/audio/reverb_properties.h"

using ReverbProperties = AudioEngine::ReverbProperties;

enum class ReverbPreset : int32_t {
    Off = 0,
    Generic,
    PaddedCell,
    Room,
    Bathroom,
    LivingRoom,
    StoneRoom,
    Auditorium,
    ConcertHall,
    Cave,
    Arena,
    Hangar,
    CarpetedHallway,
    Hallway,
    StoneCorridor,
    Alley,
    Forest,
    City,
    Mountains,
    Quarry,
    Plain,
    ParkingLot,
    SewerPipe,
    Underwater,
    Drugged,
    Dizzy,
    Psychotic,
    User = 27,
};

class ReverbPresetTable {
public:
    static constexpr int32_t RowCount = 27;
    static bool IsRow(int32_t preset) { return preset >= 0 && preset < RowCount; }
    // The row of preset; call only for IsRow.
    static const ReverbProperties& Row(int32_t preset);
    static const char* Name(int32_t preset);
};
