#pragma once
// ParticleSubEmitters: the list of child particle systems that emit from this system's
// particles, at their birth, collision or death. Each entry names the child by reference,
// its kind and the parent values the new particles take over. Children are resolved each
// time they are needed (a reference holds only the instance id, so a destroyed child simply
// stops resolving).
//
// SubEmitterChildList is the resolved, temporary form: the live children split by kind, in
// entry order, birth first. It keeps up to InlineCapacity children on the stack (below
// StackBytes) and takes a label-1 buffer for longer lists.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/particles/modules/particle_module.h"
#include "objects/object_ref.h"

class ParticleSystem;

enum class SubEmitterKind : int32_t { Birth = 0, Collision = 1, Death = 2 };

// Which parent values a child particle takes over.
enum SubEmitterInherit : uint32_t { InheritColor = 1u, InheritSize = 2u, InheritRotation = 4u };

struct SubEmitterEntry {
    ObjectRef emitter;
    int32_t kind = int32_t(SubEmitterKind::Birth);
    int32_t inherit = 0;
};

struct ResolvedSubEmitter {
    ParticleSystem* system;
    uint32_t inherit;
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

    ParticleSubEmitters() = default;
    ParticleSubEmitters(const ParticleSubEmitters& other);
    ParticleSubEmitters& operator=(const ParticleSubEmitters& other);

    // The entries whose child resolves to a particle system on an active entity, split by
    // kind in entry order (a kind outside 0..2 counts as death); a child listed twice under
    // one kind is taken once. Answers the number of children.
    uint32_t CollectResolved(SubEmitterChildList& out) const;

    DynamicArray<SubEmitterEntry> entries{Label68};
};
