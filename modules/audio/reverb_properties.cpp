/*
 * Supplies the reverb presets as constant tables built at compile time: one of property rows and
 * one of names, both indexed by preset number. A lookup is a plain array access, so the order of
 * the entries is what ties a number to its row and its name. ReverbFilter copies a row into its
 * fields on every Update, so an edit here changes what filters using that preset send to their
 * units. Nothing is written at run time.
 */
#include "modules/audio/reverb_properties.h"

#include "modules/audio/audio_filter_constants.h"

namespace {

// A row from the values that set the presets apart; the rest are the common ones.
constexpr ReverbProperties Row(int32_t environment, int32_t room, int32_t roomHF, float decayTime, float decayHFRatio,
                               int32_t reflections, float reflectionsDelay, int32_t reverb, float reverbDelay,
                               float diffusion, float density)
{
    // Members not assigned below keep the initialisers of ReverbProperties and are therefore the
    // same in every preset. Among them are roomLF, hfReference and lfReference, which ReverbFilter
    // does copy, so choosing a preset also sets those three to the common values.
    ReverbProperties row;
    // Equal to the row's index in the table below, though lookups go by position and never read
    // it.
    row.environment = environment;
    row.room = room;
    row.roomHF = roomHF;
    row.decayTime = decayTime;
    row.decayHFRatio = decayHFRatio;
    row.reflections = reflections;
    // Kept in the row, but ReverbFilter does not copy it: the 0.300 of the mountains never reaches
    // that filter's own delay.
    row.reflectionsDelay = reflectionsDelay;
    row.reverb = reverb;
    row.reverbDelay = reverbDelay;
    row.modulationTime = AudioFilterConstant::ModulationTime;
    row.diffusion = diffusion;
    row.density = density;
    row.flags = ReverbProperties::DefaultFlags;
    return row;
}

// Room sizes and surfaces: small soft rooms decay fast and lose their highs, large hard halls
// ring long; outdoor spaces have late, sparse reflections and little diffusion.
constexpr ReverbProperties Rows[ReverbPresetTable::RowCount] = {
    Row(0, -10000, -10000, 1.00f, 1.00f, -10000, 0.000f, -10000, 0.000f, 0.0f, 0.0f),    // Off
    Row(1, -1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f),     // Generic
    Row(2, -1000, -6000, 0.17f, 0.10f, -1204, 0.001f, 207, 0.002f, 100.0f, 100.0f),    // Padded cell
    Row(3, -1000, -454, 0.40f, 0.83f, -1646, 0.002f, 53, 0.003f, 100.0f, 100.0f),      // Room
    Row(4, -1000, -1200, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 100.0f, 60.0f),     // Bathroom
    Row(5, -1000, -6000, 0.50f, 0.10f, -1376, 0.003f, -1104, 0.004f, 100.0f, 100.0f),  // Living room
    Row(6, -1000, -300, 2.31f, 0.64f, -711, 0.012f, -300, 0.017f, 100.0f, 100.0f),     // Stone room
    Row(7, -1000, -476, 4.32f, 0.59f, -789, 0.020f, -289, 0.030f, 100.0f, 100.0f),     // Auditorium
    Row(8, -1000, -500, 3.92f, 0.70f, -1230, 0.020f, -2, 0.029f, 100.0f, 100.0f),      // Concert hall
    Row(9, -1000, 0, 2.91f, 1.30f, -602, 0.015f, -302, 0.022f, 100.0f, 100.0f),        // Cave
    Row(10, -1000, -698, 7.24f, 0.33f, -1166, 0.020f, 16, 0.030f, 100.0f, 100.0f),     // Arena
    Row(11, -1000, -1000, 10.05f, 0.23f, -602, 0.020f, 198, 0.030f, 100.0f, 100.0f),   // Hangar
    Row(12, -1000, -4000, 0.30f, 0.10f, -1831, 0.002f, -1630, 0.030f, 100.0f, 100.0f), // Carpeted hallway
    Row(13, -1000, -300, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 100.0f, 100.0f),    // Hallway
    Row(14, -1000, -237, 2.70f, 0.79f, -1214, 0.013f, 395, 0.020f, 100.0f, 100.0f),    // Stone corridor
    Row(15, -1000, -270, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 30.0f, 100.0f),      // Alley
    Row(16, -1000, -3300, 1.49f, 0.54f, -2560, 0.162f, -613, 0.088f, 79.0f, 100.0f),   // Forest
    Row(17, -1000, -800, 1.49f, 0.67f, -2273, 0.007f, -2217, 0.011f, 50.0f, 100.0f),   // City
    Row(18, -1000, -2500, 1.49f, 0.21f, -2780, 0.300f, -2014, 0.100f, 27.0f, 100.0f),  // Mountains
    Row(19, -1000, -1000, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 100.0f, 100.0f),  // Quarry
    Row(20, -1000, -2000, 1.49f, 0.50f, -2466, 0.179f, -2514, 0.100f, 21.0f, 100.0f),  // Plain
    Row(21, -1000, 0, 1.65f, 1.50f, -1363, 0.008f, -1153, 0.012f, 100.0f, 100.0f),     // Parking lot
    Row(22, -1000, -1000, 2.81f, 0.14f, 429, 0.014f, 648, 0.021f, 80.0f, 60.0f),       // Sewer pipe
    Row(23, -1000, -4000, 1.49f, 0.10f, -449, 0.007f, 1700, 0.011f, 100.0f, 100.0f),   // Underwater
    Row(24, -1000, 0, 8.39f, 1.39f, -115, 0.002f, 985, 0.030f, 100.0f, 100.0f),        // Drugged
    Row(25, -1000, -400, 17.23f, 0.56f, -1713, 0.020f, -613, 0.030f, 100.0f, 100.0f),  // Dizzy
    Row(26, -1000, -151, 7.56f, 0.91f, -626, 0.020f, 774, 0.030f, 100.0f, 100.0f),     // Psychotic
};

// Same order as the rows: index 10 is the arena in both tables. A new preset needs an entry at the
// same place in each and a larger RowCount; an entry left out at the end would compile and leave a
// null name. Inserting in the middle would shift the numbers that filters have stored.
constexpr const char* Names[ReverbPresetTable::RowCount] = {
    "Off",       "Generic",          "PaddedCell", "Room",          "Bathroom", "LivingRoom", "StoneRoom",
    "Auditorium", "ConcertHall",     "Cave",       "Arena",         "Hangar",   "CarpetedHallway", "Hallway",
    "StoneCorridor", "Alley",        "Forest",     "City",          "Mountains", "Quarry",    "Plain",
    "ParkingLot", "SewerPipe",       "Underwater", "Drugged",       "Dizzy",    "Psychotic",
};

}  // namespace

// The index is not checked, so callers test IsRow first, as ReverbFilter::CopyPresetRow does. The
// reference is to static data and stays valid for the whole program.
const ReverbProperties& ReverbPresetTable::Row(int32_t preset) { return Rows[preset]; }
// Takes any number: 4 gives "Bathroom", while 27 or -1 gives "User", so the result is never null.
const char* ReverbPresetTable::Name(int32_t preset) { return IsRow(preset) ? Names[preset] : "User"; }
