#pragma once
// The reflection probe manager as the render settings reach it: the operation that takes the
// scene's default reflection. The manager itself is built with the reflection probes; until it
// exists nothing fills the slot, and the settings skip their calls while it is null.
//
// Main thread: the slot is written at start-up and shut-down and read between them.

class Texture;

class ReflectionProbeManagerInterface {
public:
    virtual ~ReflectionProbeManagerInterface() = default;
    // The cubemap reflections fall back to (null: none) and its intensity.
    virtual void SetDefaultReflection(Texture* cubemap, float intensity) = 0;
};

ReflectionProbeManagerInterface* GetReflectionProbeManager();
void SetReflectionProbeManager(ReflectionProbeManagerInterface* manager);
