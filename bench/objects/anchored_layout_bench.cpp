// Anchored layout: AnchoredTransform::UpdateRect on the root of a 1000-element anchored tree
// (depth 4: 1 + 9 + 90 + 900) after an anchor change, with notify, beside 1000
// Transform::SetLocalPositionDeferred calls on a plain transform tree of the same shape.
// Target: at most 4 times the baseline. The same update without notify shows the layout work
// apart from the change notices (each moved element's 0x101 is collected for every listening
// node of its subtree; an element alone on its entity ignores it, so it is not sent there).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/objects/lifecycle_bench_support.h"
#include "objects/transform/anchored_transform.h"

namespace {

constexpr uint32_t RootChildren = 9;
constexpr uint32_t Branching = 10;

template <class T>
T* MakeElement(Transform* parent)
{
    Entity* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    T* transform = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    transform->Reset();
    entity->AddComponentInternal(transform);
    if (parent != nullptr)
        Transform::SetParent(transform, parent, 0);
    return transform;
}

// The tree in creation order (root first); every element below the root is anchored to the
// left half of its parent, so both its position and its rectangle follow the parent's.
template <class T>
std::vector<T*> BuildTree(Transform* parent)
{
    std::vector<T*> elements{MakeElement<T>(parent)};
    for (uint32_t a = 0; a < RootChildren; ++a) {
        T* first = MakeElement<T>(elements[0]);
        elements.push_back(first);
        for (uint32_t b = 0; b < Branching; ++b) {
            T* second = MakeElement<T>(first);
            elements.push_back(second);
            for (uint32_t c = 0; c < Branching; ++c)
                elements.push_back(MakeElement<T>(second));
        }
    }
    return elements;
}

void RunAnchoredUpdate(benchmark::State& state, bool notify)
{
    StartLifecycleBenchObjects();
    AnchoredTransform* canvas = MakeElement<AnchoredTransform>(nullptr);
    canvas->extraSize = Vector2f(1920, 1080);
    canvas->pivotPoint = Vector2f(0, 0);
    std::vector<AnchoredTransform*> tree = BuildTree<AnchoredTransform>(canvas);
    for (AnchoredTransform* element : tree) {
        element->lowerAnchor = Vector2f(0, 0);
        element->upperAnchor = Vector2f(0.5f, 1);
        element->extraSize = Vector2f(0, 0);
    }
    AnchoredTransform* root = tree[0];
    root->upperAnchor = Vector2f(1, 1);
    root->UpdateRect(false);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        root->upperAnchor = Vector2f(wide ? 0.75f : 1.0f, 1);
        root->UpdateRect(notify);
        benchmark::DoNotOptimize(tree.back()->localRect);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree.size()));
    NativeObject::Destroy(canvas->GetEntity());
}

void BM_AnchoredUpdateRectAfterAnchorChange(benchmark::State& state) { RunAnchoredUpdate(state, true); }
BENCHMARK(BM_AnchoredUpdateRectAfterAnchorChange);

void BM_AnchoredUpdateRectWithoutNotify(benchmark::State& state) { RunAnchoredUpdate(state, false); }
BENCHMARK(BM_AnchoredUpdateRectWithoutNotify);

void BM_Baseline_SetLocalPositionDeferredOnPlainTree(benchmark::State& state)
{
    StartLifecycleBenchObjects();
    std::vector<Transform*> tree = BuildTree<Transform>(nullptr);
    Transform::EnsureHierarchy(tree[0]);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        const float x = wide ? 1.0f : 2.0f;
        for (Transform* transform : tree)
            transform->SetLocalPositionDeferred(Vector3f(x, 3.0f, 0.0f));
        benchmark::DoNotOptimize(tree.back());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree.size()));
    NativeObject::Destroy(tree[0]->GetEntity());
}
BENCHMARK(BM_Baseline_SetLocalPositionDeferredOnPlainTree);

}  // namespace
