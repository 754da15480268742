// A camera's image effects: script behaviours joining and leaving the chain of its pass state.

#include "render/camera/camera.h"

void Camera::AddImageEffect(const ImageEffectRecord& record)
{
    ImageEffectEntry entry;
    entry.component = record.behaviour;
    entry.callback = record.callback;
    entry.opaque = record.firstFlag;
    entry.convertsToLdr = record.secondFlag;
    passState.GetImageEffects().Add(entry);
}

void Camera::RemoveImageEffect(const ImageEffectRecord& record)
{
    passState.GetImageEffects().Remove(record.behaviour, record.callback);
}
