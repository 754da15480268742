#pragma once
// ParticleSubEmitters: the list of child particle systems that emit from this system's
// particles, at their birth, collision or death. Each entry names the child by reference,
// its kind and the parent values the new particles take over. Children are resolved each
// time they are needed (a reference holds only the instance id, so a destroyed child simply
// stops resolving).
//
// Stored form, version 2, after the module base: subEmitters (entries of emitter reference,
// kind int32, inherit int32). Version 1 held six single references by name, two per kind;
// the read by name turns them into entries. The list always holds at least one entry: a
// lone entry that does not resolve is a placeholder, counted as none.
//
// SubEmitterChildList is the resolved, temporary form: the live children split by kind, in
// entry order, birth first. It keeps up to InlineCapacity children on the stack (below
// StackBytes) and takes a label-1 buffer for longer lists.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/particles/modules/particle_module.h"
#include "core/transfer/field_list.h"
#include "objects/object_ref.h"

class NativeObject;
class ParticleData;
class ParticleSystemState;
struct MainModule;
class ParticleSystem;

enum class SubEmitterKind : int32_t { Birth = 0, Collision = 1, Death = 2 };

// Which parent values a child particle takes over.
enum SubEmitterInherit : uint32_t { InheritColor = 1u, InheritSize = 2u, InheritRotation = 4u };

struct SubEmitterEntry {
    static constexpr const char* TypeName = "SubEmitterData";
    static constexpr uint32_t MinimumStreamSize = FieldList::ReferenceStreamSize + 8;

    ObjectRef emitter;
    int32_t kind = int32_t(SubEmitterKind::Birth);
    int32_t inherit = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("emitter", "ObjectRef<ParticleSystem>", emitter);
        visitor.Int32("type", kind);
        visitor.Int32("properties", inherit);
    }
};

struct ResolvedSubEmitter {
    ParticleSystem* system;
    uint32_t inherit;
    // 0 birth, 1 collision, 2 death (every other stored kind).
    uint32_t kind;
};

class SubEmitterChildList {
public:
    static constexpr uint32_t StackBytes = 2000;
    static constexpr uint32_t InlineCapacity = (StackBytes - 1) / sizeof(ResolvedSubEmitter);

    SubEmitterChildList() = default;
    ~SubEmitterChildList();
    SubEmitterChildList(const SubEmitterChildList&) = delete;
    SubEmitterChildList& operator=(const SubEmitterChildList&) = delete;

    uint32_t Count() const { return count; }
    const ResolvedSubEmitter& operator[](uint32_t i) const { return children[i]; }
    // Children of one kind lie together: birth from 0, then collision, then death.
    uint32_t KindStart(SubEmitterKind kind) const;
    uint32_t KindCount(SubEmitterKind kind) const { return kindCounts[uint32_t(kind)]; }
    bool UsesHeap() const { return children != inlineChildren; }

private:
    friend struct ParticleSubEmitters;
    void Allocate(uint32_t capacity);

    ResolvedSubEmitter inlineChildren[InlineCapacity];
    ResolvedSubEmitter* children = inlineChildren;
    uint32_t count = 0;
    uint32_t kindCounts[3] = {0, 0, 0};
};
static_assert(sizeof(ResolvedSubEmitter) * SubEmitterChildList::InlineCapacity < SubEmitterChildList::StackBytes);

struct ParticleSubEmitters : ParticleModule {
    static constexpr const char* TypeName = "ParticleSubEmitters";
    static constexpr int32_t Version = 2;
    static constexpr int32_t LastSingleReferenceVersion = 1;

    ParticleSubEmitters() { Reset(); }
    ParticleSubEmitters(const ParticleSubEmitters& other);
    ParticleSubEmitters& operator=(const ParticleSubEmitters& other);

    // Off, with exactly one entry: the first as it was, or an all-zero one.
    void Reset();

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Sequence("subEmitters", entries, 0, "the sub-emitter entries");
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(LastSingleReferenceVersion))
            return;
        static constexpr const char* FormerNames[6] = {"subEmitterBirth",     "subEmitterBirth1",
                                                       "subEmitterCollision", "subEmitterCollision1",
                                                       "subEmitterDeath",     "subEmitterDeath1"};
        entries.Resize(0);
        for (int32_t i = 0; i < 6; ++i) {
            ObjectRef former;
            visitor.Ref(FormerNames[i], "ObjectRef<ParticleSystem>", former);
            if (former.instanceId != 0)
                entries.PushBack(SubEmitterEntry{former, i / 2, 0});
        }
        if (entries.Size() == 0)
            entries.PushBack(SubEmitterEntry{});
    }

    // The number of entries, 0 for a lone entry that does not resolve: the bound of every
    // indexed access of the scripts.
    uint32_t GetCount() const;
    // The emitter of the n-th entry of the kind that names one, 0 past them.
    int32_t GetOfKind(int32_t kind, uint32_t n) const;
    // That entry's emitter replaced, or {emitter, kind, 0} appended when there is none.
    SubEmitterEntry& SetOfKind(int32_t kind, uint32_t n, int32_t emitter);
    // Appends {the emitter's id (0 for none), kind, inherit}, replacing a lone placeholder.
    void Add(const NativeObject* emitterObject, int32_t kind, int32_t inherit);
    // Removes the entry at index (later ones move up); false for an index outside the list.
    bool RemoveAt(uint32_t index);

    // The entries whose child resolves to a particle system on an active entity, split by
    // kind (a kind outside 0..2 counts as death) and within a kind ordered by instance id; a
    // child listed twice under one kind is taken once. Answers the number of children.
    uint32_t CollectResolved(SubEmitterChildList& out) const;

    // The birth step over the particles from start below end, steps holding each lane's time
    // step: every birth child emits from each parent particle within its active window
    // (from its start delay to the end of its duration, past the parent's age).
    void EmitBirth(const MainModule& main, ParticleSystemState& state, ParticleData& data, uint32_t start,
                   uint32_t end, const float (&steps)[4]) const;

    // The age past a child's start delay from which a birth child emits.
    static constexpr float ActiveAgeLowerBound = 0.0f;

    DynamicArray<SubEmitterEntry> entries{Label68};
};
