#pragma once
// The entity fixture with this library's class transfers registered as start-up leaves them,
// and the class routines of entities and components with one slot replaced, for tests that
// add to a routine or make it fail.

#include "objects/entity.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "tests/objects/entity_test_support.h"
#include "tests/support/engine_test_libraries.h"

// An entity fixture (EntityTest or one derived from it) whose start-up also registers this
// library's class transfers.
template <class Fixture>
class WithClassTransfers : public Fixture {
protected:
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options = Fixture::StartupOptions();
        options.libraries.push_back(SerializeTestLibrary());
        return options;
    }
};

class EntityTransferTest : public WithClassTransfers<EntityTest> {};

namespace ObjectTransferTestSupport {

// The registered routines of the object's class, as the start-up registration enters them.
template <class Context>
void RunClassRoutine(NativeObject& object, Context& context,
                     void (*NativeObject::TransferRoutines::*slot)(NativeObject&, Context&))
{
    const NativeObject::TransferRoutines& routines = object.IsDerivedFrom(Entity::typeRecord)
                                                         ? ClassTransferRoutines<Entity>::routines
                                                         : ClassTransferRoutines<Component>::routines;
    (routines.*slot)(object, context);
}

// Enters, for Entity and Component, their class routines with one slot replaced; the start-up
// routines come back with RegisterClassTransfers.
template <class Context>
void ReplaceSlot(void (*NativeObject::TransferRoutines::*slot)(NativeObject&, Context&),
                 void (*replacement)(NativeObject&, Context&))
{
    static NativeObject::TransferRoutines entity;
    static NativeObject::TransferRoutines component;
    entity = ClassTransferRoutines<Entity>::routines;
    component = ClassTransferRoutines<Component>::routines;
    entity.*slot = replacement;
    component.*slot = replacement;
    ClassTransferTable::Register(Entity::typeRecord, entity);
    ClassTransferTable::Register(Component::typeRecord, component);
}

}  // namespace ObjectTransferTestSupport
