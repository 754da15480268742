#pragma once
// ScriptComponentQuery: scripts asking an entity for its components by type, the first or all
// of them, on the entity alone, with its children or with its parents. The type comes from
// script code as a runtime type object and names a native component class (its class index
// range), a script class (behaviours whose script class is it or derives from it) or an
// interface (components whose script class implements it: a behaviour's script class, else the
// script class the script core keeps for the native class).
//
// Walks: children depth first in transform order, the entity itself without an activity test
// and each child's subtree only while the child's own active flag is set (always with
// include-inactive); parents from the entity upward, each entity tested only while active
// (always with include-inactive), the walk going on above an inactive one. Main thread only;
// called from native calls of scripts (a null type raises the invalid-argument exception).

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

class Entity;

struct ScriptComponentQuery {
    static constexpr int32_t ChildrenScope = 0;
    static constexpr int32_t ParentsScope = 1;
    static constexpr const char* NullTypeMessage = "The type of the component query is null";

    Entity* entity = nullptr;
    ScriptObjectPtr type = nullptr;        // the managed type object (required)
    ScriptObjectPtr resultList = nullptr;  // a managed list to fill, or null
    uint8_t recursive = 0;                 // search the children (scope 0) or the parents (scope 1) too
    uint8_t single = 0;                    // 1: the first match; 0: all matches
    uint8_t includeInactive = 0;
    int32_t scope = ChildrenScope;
    uint8_t elementClassIsType = 0;  // the returned array's element class: 1 the type, 0 the component base

    // Single: the wrapper of the first match, or null. All: with a result list, the list is
    // filled and null returned; without one, a new array of the element class. A recursive
    // query of another scope finds nothing (null, or an empty array).
    static ScriptObjectPtr Run(const ScriptComponentQuery& query);
    // The first component of the type on the entity itself, inactive or not.
    static ScriptObjectPtr GetFirst(Entity* entity, ScriptObjectPtr typeObject);
    // The component named by a class name: a native component class's first component on the
    // entity; else the first script behaviour with a wrapper whose class derives from the script
    // class of that name (from the script assets, else the entity's last behaviour of that
    // script class name). Null when none.
    static ScriptObjectPtr FindByName(Entity* entity, const char* className);
};
