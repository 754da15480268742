#pragma once
// The scene's wind zones as the modules that are pushed by wind read them: one record per
// zone, linked by the module that owns the zone components into one global circular list
// with a sentinel. A record names the component that owns it; a reader takes the current
// transform of that component's entity each time it uses the zone (for the zone's world
// position and forward axis), since the entity may swap its transform while the zone stays
// active. The record also holds the zone's mode, radius, main and turbulence strengths and
// pulse. The vegetation wind links its zones at the front (LinkAtFront); the order carries no
// meaning for the particle readers.
//
// Threads: main thread only; readers take what they need before their jobs run.

#include <cstdint>

class Component;

// What a zone blows with, with its defaults (a zone's reset assigns a fresh WindZoneSettings).
struct WindZoneSettings {
    enum Mode : int32_t { Directional = 0, Spherical = 1 };

    static constexpr float DefaultRadius = 20.0f;
    static constexpr float DefaultPulseMagnitude = 0.5f;
    static constexpr float DefaultPulseFrequency = 0.01f;

    int32_t mode = Directional;
    float radius = DefaultRadius;
    float mainStrength = 1.0f;
    float turbulence = 1.0f;
    float pulseMagnitude = DefaultPulseMagnitude;
    float pulseFrequency = DefaultPulseFrequency;
};

struct WindZoneRecord : WindZoneSettings {
    WindZoneRecord() = default;
    ~WindZoneRecord() { Unlink(); }
    WindZoneRecord(const WindZoneRecord&) = delete;
    WindZoneRecord& operator=(const WindZoneRecord&) = delete;

    // Appends the record to the global list (a linked record is moved to its end).
    void Link();
    // Prepends the record (a linked record is moved to the front).
    void LinkAtFront();
    void Unlink();
    bool IsLinked() const { return next != this; }

    // The component whose entity places the zone; it outlives the record's membership in the
    // list. Null: the zone is nowhere and blows nothing.
    const Component* owner = nullptr;

    WindZoneRecord* next = this;
    WindZoneRecord* previous = this;
};

namespace WindZoneList {
// The sentinel: iteration follows next from it until it comes back.
WindZoneRecord& Get();
uint32_t Count();
// Unlinks every record still in the list: each is left unlinked (linked to itself).
void Destroy();
}  // namespace WindZoneList
