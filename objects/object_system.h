#pragma once
// ObjectSystem: the start and end of the object model's process-wide state. Startup creates
// the TypeRegistry, then the InstanceIdMap, then registers NativeObject (id 0); it runs
// once, on the main thread, before the core class registrations (a second call does
// nothing). Teardown frees the component relations, the retained-object map, the
// instance-id map and the registry, after every object is gone.

class ObjectSystem {
public:
    static void Startup();
    static void Teardown();
    static bool IsStarted();
};
