#pragma once
// The remote-call methods of script classes, looked up once: for a class and a call name, the
// instance method of that name (or none) and whether it carries the remote-call attribute; for
// a method, the shapes of its parameters. Asking the runtime for a method's signature and
// attributes costs more than marshalling a whole call, and a class's methods stay as they are
// while its assembly is loaded.
//
// The cache drops itself with the class caches, before and after every assembly load; tests
// whose fake classes die with the test drop it themselves (Drop).
//
// Main thread, with the script runtime attached.

#include <span>

#include "modules/network/multiplayer/remote_call_parameter_shape.h"

namespace RemoteCallMethodCache {

struct CallMethod {
    ScriptMethodHandle method;  // empty when the class has no instance method of the name
    bool isRemoteCall = false;  // the method carries the remote-call attribute
};

// The class's method of the name; a null class has none.
const CallMethod& Find(ScriptClassPtr klass, const char* name);

// The method's parameters in order; empty for a method whose signature cannot be loaded.
std::span<const RemoteCallArguments::ParameterShape> Parameters(ScriptMethodPtr method);

void Drop();

}  // namespace RemoteCallMethodCache
