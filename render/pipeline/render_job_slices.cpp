#include "render/pipeline/render_job_slices.h"

namespace {

struct SliceRule {
    RenderJobUse use;
    int32_t minimumPerSlice;
};

// Culling a renderer is a few box tests, so slices are larger than for preparing a node (a
// virtual build per renderer); the notification filter is one byte test per renderer. A
// shadow caster test is cheaper still: a few flag tests after the box test.
constexpr SliceRule SliceRules[] = {
    {RenderJobUse::SceneCull, 256},
    {RenderJobUse::Notifications, 500},
    {RenderJobUse::NodePreparation, 128},
    {RenderJobUse::CasterCull, 4096},
};

static_assert(sizeof(SliceRules) / sizeof(SliceRules[0]) == 4, "one rule per use");

}  // namespace

int32_t RenderJobMinimumPerSlice(RenderJobUse use)
{
    for (const SliceRule& rule : SliceRules)
        if (rule.use == use)
            return rule.minimumPerSlice;
    return 1;
}

int32_t ComputeRenderJobSlices(JobRange* ranges, int32_t itemCount, RenderJobUse use)
{
    return ComputeJobRangesForWorkers(ranges, itemCount, RenderJobMinimumPerSlice(use));
}
