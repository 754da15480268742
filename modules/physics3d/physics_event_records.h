#pragma once
// The records a step's reports leave for its dispatch, and the trigger pairs kept across steps.
//
// Trigger-pair keys are the two SDK shapes (trigger first), compared as unsigned pointer-sized
// values. A key outlives its shapes: an entry marked removed is read for its key only, never
// for its colliders, which may be freed by then.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/vector3.h"
#include "platform/physics3d/physics_sdk.h"
#include "platform/script_runtime/script_runtime_handles.h"

class Collider;
class RigidBody3D;

struct TriggerRecord {
    uint32_t status = 0;  // 4 touch found, 16 touch lost
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

struct ContactPointRecord {
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    float separation = 0.0f;
};

// One reported pair of shapes; side says which of the two receives it at the moment.
struct CollisionRecord {
    uint32_t events = 0;  // 0x04 touch found, 0x08 touch persists, 0x10 touch lost
    uint8_t side = 0;
    RigidBody3D* bodyA = nullptr;
    RigidBody3D* bodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f impulse{0.0f, 0.0f, 0.0f};
    Vector3f relativeVelocity{0.0f, 0.0f, 0.0f};
    std::vector<ContactPointRecord, StlAllocator<ContactPointRecord, LabelPhysics3D>> points;

    // The collision as the receiving side's scripts see it: the other side's body and collider,
    // and the contacts from this side. Null without the managed classes or a runtime.
    ScriptObjectPtr ToScriptObject() const;
};

struct TriggerPairKey {
    uintptr_t trigger = 0;
    uintptr_t other = 0;

    static TriggerPairKey Of(const PhysicsSdk::Shape* trigger, const PhysicsSdk::Shape* other)
    {
        return TriggerPairKey{reinterpret_cast<uintptr_t>(trigger), reinterpret_cast<uintptr_t>(other)};
    }
    bool operator<(const TriggerPairKey& o) const { return trigger != o.trigger ? trigger < o.trigger : other < o.other; }
    bool operator==(const TriggerPairKey& o) const { return trigger == o.trigger && other == o.other; }
};

struct TriggerPairEntry {
    uint8_t removed = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// One map of trigger pairs and its removal list: an entry that goes away is marked removed and
// its key listed, and the purge at the end of the step erases it.
struct TriggerPairMap {
    using Entries = std::map<TriggerPairKey, TriggerPairEntry, std::less<TriggerPairKey>,
                             StlAllocator<std::pair<const TriggerPairKey, TriggerPairEntry>, LabelPhysics3D>>;
    Entries entries;
    DynamicArray<TriggerPairKey> removals{LabelPhysics3D};

    // Marks the entry removed and lists its key, unless it is marked already.
    void MarkRemoved(Entries::iterator entry)
    {
        if (entry->second.removed != 0)
            return;
        entry->second.removed = 1;
        removals.PushBack(entry->first);
    }
    // Erases the listed entries that are still marked removed.
    void Purge()
    {
        for (const TriggerPairKey& key : removals) {
            const auto entry = entries.find(key);
            if (entry != entries.end() && entry->second.removed != 0)
                entries.erase(entry);
        }
        removals.Resize(0);
    }
    void Clear()
    {
        entries.clear();
        removals.Resize(0);
    }
};
