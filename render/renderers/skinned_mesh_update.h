#pragma once
// The frame step of skinned mesh renderers (frame hook 76 through the frame services'
// RunSkinningWork, and the cloth's step).

#include "core/containers/dynamic_array.h"

class SkinnedMeshRenderer;

// Prepares a job for every renderer of the skin list, earliest entrant first, and runs them as
// one batch. The rendering form takes the renderers without a cloth: the device skins those it
// may (no active blend shapes), and CPU jobs write the others into the device's mapped buffers.
// The cloth form takes those with a cloth: their jobs skin into the staging vertices, and each
// cloth is handed its renderer's vertices once its job is done. outList, when given, receives the
// renderers that got a job, in order.
void UpdateSkinnedMeshes(bool renderingForm, DynamicArray<SkinnedMeshRenderer*>* outList);
// The rendering form, for the frame hook.
void RunFrameSkinning();
