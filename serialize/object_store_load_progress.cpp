/*
 * Advances a batch's step count, capped at its total, publishes the scaled progress and passes
 * loaded objects to the callbacks.
 */
#include "serialize/object_store_load_progress.h"

void LoadProgress::TakeStep()
{
    done = done + Step < total ? done + Step : total;
    if (output != nullptr)
        *output = total == EmptyTotal ? Step : scale * done / total;
}

void LoadProgress::NotifyLoaded(NativeObject* object) const
{
    for (const LoadProgressCallback& callback : callbacks)
        callback.function(object, callback.userData);
}
