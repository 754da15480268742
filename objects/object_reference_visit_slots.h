#pragma once
// The generic reference walk of the unreferenced-object collection: visits every object
// reference an object holds through the object's reference-remapping transfer, calling back
// with each instance id. The serialization library fills the record at start-up
// (InstallUnreferencedObjectVisit); tests fill it with a fake. Without it, classes that have
// no visitor of their own are not scanned.

#include <cstdint>

class NativeObject;

using ReferenceCallback = void (*)(int32_t instanceId, void* userData);

struct ObjectReferenceVisitSlots {
    // A visitor that calls back with (id, userData) for each reference, made once per
    // collection; End frees it.
    void* (*Begin)(ReferenceCallback callback, void* userData) = nullptr;
    void (*Visit)(void* visitor, NativeObject& object) = nullptr;
    void (*End)(void* visitor) = nullptr;
};

ObjectReferenceVisitSlots& GetObjectReferenceVisitSlots();
