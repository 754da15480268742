#pragma once
// The scene's wind zones as the modules that are pushed by wind read them: one record per
// zone, linked by the module that owns the zone components into one global circular list
// with a sentinel. A record names the zone's transform (read by its reader for the zone's
// world position and forward axis), its mode, radius, main and turbulence strengths and pulse.
// The vegetation wind links its zones at the front (LinkAtFront); the order carries no meaning
// for the particle readers.
//
// Threads: main thread only; readers take what they need before their jobs run.

#include <cstdint>

class Transform;

struct WindZoneRecord {
    enum Mode : int32_t { Directional = 0, Spherical = 1 };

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

    Transform* transform = nullptr;
    int32_t mode = Directional;
    float radius = 20.0f;
    float mainStrength = 1.0f;
    float turbulence = 1.0f;
    float pulseMagnitude = 0.5f;
    float pulseFrequency = 0.01f;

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
