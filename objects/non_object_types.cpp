#include "objects/non_object_types.h"

#include "objects/type_registry.h"

namespace {

TypeRecord nonObjectTypeRecords[NonObjectTypeId::Count];

// Names by persistent id, from 100000.
constexpr const char* NonObjectTypeNames[NonObjectTypeId::Count] = {
    "int",                     // 100000
    "bool",                    // 100001
    "float",                   // 100002
    "CollisionRecord",         // 100003 contact of two 3D bodies
    "Collision2DRecord",       // 100004 contact of two 2D bodies
    "CharacterContactRecord",  // 100005 character-movement contact
    "ContactRecord",           // 100006 3D physics contact report
    "Collider2DRecord",        // 100007 2D collider event
    "AnimationEventRecord",    // 100008 animation-clip event
    "AnimatorRecord",          // 100009 animation-controller event
    "AnimatorStateRecord",     // 100010 animation-controller state event
    "JointRecord",             // 100011 joint event
};

}  // namespace

const TypeRecord* GetNonObjectTypeRecord(int32_t persistentId)
{
    const int32_t index = persistentId - NonObjectTypeId::First;
    if (persistentId < NonObjectTypeId::First || index >= NonObjectTypeId::Count)
        return nullptr;
    return &nonObjectTypeRecords[index];
}

void RegisterNonObjectTypes()
{
    for (int32_t index = 0; index < NonObjectTypeId::Count; ++index) {
        TypeRegistry::RegisterNonObjectType(NonObjectTypeId::First + index, nonObjectTypeRecords[index],
                                            NonObjectTypeNames[index], "");
    }
}
