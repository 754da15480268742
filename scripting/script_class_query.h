#pragma once
// ScriptClassQuery: the process-wide object through which the engine asks script code three
// questions about a script class: its default execution order, the class a type query names
// and the object an object query gives. Each question is one static method of the core script
// classes, called with the class's reflection type object; an exception it raises is logged
// and the answer is then 0 or null.
//
// The object holds nothing. It exists from the engine core start-up (Create) to the engine
// shut-down (Destroy); Get answers null outside that span. Main thread only.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"

class ScriptClassQuery {
public:
    // Allocated under Label91, aligned to 16; a second Create keeps the first object.
    static void Create();
    static void Destroy();
    static ScriptClassQuery* Get();

    // 0 when the method is missing, the class has no type object or the call raises.
    int32_t DefaultExecutionOrder(ScriptClassPtr klass) const;
    // The class of the type object the query returns; null when it returns none or an object
    // that is not a type object.
    ScriptClassPtr TypeQuery(ScriptClassPtr klass) const;
    ScriptObjectPtr ObjectQuery(ScriptClassPtr klass) const;
};
