#pragma once
// How a shadow map's casters are shared among its render jobs: a point light's jobs each draw
// every caster into their own run of the six cube faces; other lights' jobs each draw their own
// run of the casters, in order, into every cascade tile.

#include <cstdint>

struct ShadowRenderShare {
    int32_t firstEntry = 0;
    int32_t entryCount = 0;
    int32_t firstFace = 0;
    int32_t lastFace = 0;
};

// Fills jobCount shares (1 to 6); answers the faces per job of a point light (0 for others).
// Other lights: each job gets entryCount / jobCount entries, the last also the rest.
int32_t SplitShadowRenderJobs(bool pointLight, int32_t entryCount, int32_t jobCount, ShadowRenderShare* shares);
