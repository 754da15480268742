#pragma once
// LoadProgress: the caller's record of a batch load's progress (ObjectStore::LoadObjects and
// ObjectStore::LoadFileObjects). A step is taken for every id position a batch visits,
// whether or not an object is read there. Callbacks run on the loading thread with the
// store's load lock held, once per object read.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class NativeObject;

struct LoadProgressCallback {
    void (*function)(NativeObject* object, uintptr_t userData);
    uintptr_t userData;
};

struct LoadProgress {
    // Added to done per position.
    static constexpr float Step = 1.0f;
    // A total equal to it is not divided by: the output then takes the step value.
    static constexpr float EmptyTotal = 0.0f;

    float* output = nullptr;  // receives the progress after every step; may be null
    float scale = 1.0f;
    float total = 0.0f;       // steps expected; LoadFileObjects adds the count it lists
    float done = 0.0f;
    DynamicArray<LoadProgressCallback> callbacks{Label68};

    // done grows by Step up to total; the output gets scale * done / total.
    void TakeStep();
    void NotifyLoaded(NativeObject* object) const;
};
