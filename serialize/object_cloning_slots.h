#pragma once
// The service that cloning calls upward: the script bridge sets up the script side of a
// cloned script behaviour. The scripting library fills the record at start-up; tests fill
// it with fakes. Empty: a cloned script behaviour keeps what its class factory gave it (no
// script behaviour exists without the bridge).

class Component;

struct ObjectCloningSlots {
    // Gives the clone the source's script class and script reference (attaching the script
    // when the reference resolves). Called while the global object lock is held; the clone
    // is registered but not yet awakened.
    void (*SetUpScriptBehaviourClone)(Component* clone, const Component* source) = nullptr;
};

// The process-wide record; starts empty.
ObjectCloningSlots& GetObjectCloningSlots();
