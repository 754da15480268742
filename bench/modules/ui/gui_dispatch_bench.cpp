// The immediate-mode GUI's layout and repaint: one dispatch of each over 50 GUI behaviours of 100
// buttons each with stable hints, and the 5,000 id requests alone, beside the same 5,000 ids
// answered from a std::unordered_map keyed by (behaviour, hint), which is what stable ids cost
// at best. Targets: the ids within 1.5x the map, the whole dispatch within 3x.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "modules/ui/gui/gui_controls.h"
#include "modules/ui/gui/gui_manager.h"

namespace {

constexpr int32_t BehaviourCount = 50;
constexpr int32_t ButtonCount = 100;

struct BenchBehaviour {
    UpdateListNode node;
    BehaviourGUIState record;
    BenchBehaviour() : node(reinterpret_cast<EnabledComponent*>(this)) {}
    ~BenchBehaviour() { BehaviourUpdateList::Remove(&node); }
};

BenchBehaviour* AsBench(void* owner) { return reinterpret_cast<BenchBehaviour*>(owner); }

const GUIControlStyle& ButtonStyle()
{
    static const GUIControlStyle style;
    return style;
}

bool BenchCall(void* owner, int32_t, int32_t, int32_t display)
{
    GUIState& state = *GUIState::At(display);
    state.clipStack.Reset(state.Event());
    state.BeginGUI(&AsBench(owner)->record);
    static const GUIControlContent content;
    for (int32_t button = 0; button < ButtonCount; ++button)
        GUIControls::DoButton(state, Rectf(0.0f, float(button) * 20.0f, 100.0f, 18.0f), content, ButtonStyle());
    state.EndGUI();
    state.clipStack.EndEvent(state.Event());
    return state.Event().type == InputEventType::Used;
}

// The GUI's states and manager with the benchmark's behaviours linked.
struct GUIFixture {
    std::vector<std::unique_ptr<BenchBehaviour>> behaviours;

    GUIFixture()
    {
        for (int32_t display = 0; display < GUIDisplayCount; ++display)
            GUIState::Create(display);
        GUIManager::Create();
        GUIBehaviourAccess access;
        access.displayMask = [](void*) { return 1; };
        access.usesLayout = [](void*) { return true; };
        access.call = &BenchCall;
        access.objectState = [](void* owner) { return &AsBench(owner)->record; };
        GUIManager::Get()->SetBehaviourAccess(access);
        for (int32_t i = 0; i < BehaviourCount; ++i) {
            behaviours.push_back(std::make_unique<BenchBehaviour>());
            GUIManager::Get()->LinkBehaviour(&behaviours.back()->node);
        }
    }
    ~GUIFixture()
    {
        behaviours.clear();
        GUIManager::Destroy();
        for (int32_t display = 0; display < GUIDisplayCount; ++display)
            GUIState::Destroy(display);
    }
};

void BM_GuiLayoutAndRepaintDispatch(benchmark::State& run)
{
    GUIFixture fixture;
    InputEvent repaint;
    repaint.Init(0);
    for (auto _ : run) {
        // A repaint dispatch runs the layout pass first, then the repaint walk.
        repaint.type = InputEventType::Repaint;
        GUIManager::Get()->DispatchEvent(repaint, false);
        benchmark::DoNotOptimize(repaint.type);
    }
    run.SetItemsProcessed(run.iterations() * BehaviourCount * ButtonCount * 2);
}
BENCHMARK(BM_GuiLayoutAndRepaintDispatch);

void BM_GuiControlIds(benchmark::State& run)
{
    GUIFixture fixture;
    GUIState& state = *GUIState::At(0);
    state.Event().type = InputEventType::Repaint;
    int64_t sum = 0;
    for (auto _ : run) {
        for (const auto& behaviour : fixture.behaviours) {
            state.BeginGUI(&behaviour->record);
            for (int32_t button = 0; button < ButtonCount; ++button)
                sum += state.GetControlID(GUIControls::ButtonHint, GUIFocusType::Passive);
            state.EndGUI();
        }
    }
    benchmark::DoNotOptimize(sum);
    run.SetItemsProcessed(run.iterations() * BehaviourCount * ButtonCount);
}
BENCHMARK(BM_GuiControlIds);

// Baseline: the same ids from a map of (behaviour, button) keys.
void BM_GuiControlIdsUnorderedMapBaseline(benchmark::State& run)
{
    std::unordered_map<uint64_t, int32_t> ids;
    int32_t next = 1;
    for (int32_t behaviour = 0; behaviour < BehaviourCount; ++behaviour)
        for (int32_t button = 0; button < ButtonCount; ++button)
            ids[(uint64_t(behaviour) << 32) | uint32_t(button)] = next++;
    int64_t sum = 0;
    for (auto _ : run) {
        for (int32_t behaviour = 0; behaviour < BehaviourCount; ++behaviour)
            for (int32_t button = 0; button < ButtonCount; ++button)
                sum += ids.find((uint64_t(behaviour) << 32) | uint32_t(button))->second;
    }
    benchmark::DoNotOptimize(sum);
    run.SetItemsProcessed(run.iterations() * BehaviourCount * ButtonCount);
}
BENCHMARK(BM_GuiControlIdsUnorderedMapBaseline);

}  // namespace
