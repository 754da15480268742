// The job manager's hand-off: 10,000 no-op jobs of linked materials posted from the main thread,
// run on the manager thread and back on the main thread, the main thread stepping the manager
// after each post as a frame loop would; beside a std::condition_variable + std::deque hand-off
// of the same jobs (a copied generator state each way) to one worker and back. Also the main
// thread's step of an idle manager.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/main_thread_memory.h"
#include "core/memory/labelled_new.h"
#include "graphics/generated/generator_state.h"
#include "graphics/generated/material_job_manager.h"

namespace {

constexpr int32_t Jobs = 10000;

struct NoOpMaterial : MaterialJobMaterial {
    int32_t id = 0;
    GeneratorState state;
    std::atomic<int32_t> pending{0};

    int32_t InstanceId() const override { return id; }
    const char* MaterialName() const override { return "NoOp"; }
    GeneratorState& State() override { return state; }
    std::atomic<int32_t>& PendingJobs() override { return pending; }
    void ThrowIfReleased(const char*) override {}
    bool HasLiveOutput(uint32_t) override { return true; }
    void RefreshTextureSlots() override {}
    void RefreshGeneratorState() override {}
    void UpdateForTime(float) override {}
};

struct NoOpHost : MaterialJobHost {
    std::vector<std::unique_ptr<NoOpMaterial>> materials;

    MaterialJobMaterial* ResolveMaterial(int32_t instanceId) override
    {
        return instanceId >= 1 && instanceId <= int32_t(materials.size()) ? materials[size_t(instanceId - 1)].get()
                                                                           : nullptr;
    }
    bool UploadResult(uint32_t, const GeneratorImage&) override { return true; }
    TextureReadback ReadTexture(uint32_t, ImageBuffer&) override { return TextureReadback::Missing; }
    double CurrentTime() override { return 0.0; }
    bool Generate(GeneratorState&, MaterialJobManager&) override { return false; }
};

// Materials attached to one package, so that every queue makes a job that runs.
struct LinkedMaterials {
    NoOpHost host;
    LinkedMaterials()
    {
        LinkedPackage* package = LinkedPackage::Create();
        for (int32_t i = 1; i <= Jobs; ++i) {
            auto material = std::make_unique<NoOpMaterial>();
            material->id = i;
            material->state.ownerId = i;
            material->state.AttachPackage(package);
            host.materials.push_back(std::move(material));
        }
    }
};

void BM_ManagerHandOff(benchmark::State& state)
{
    EnsureMainThreadMemory();
    LinkedMaterials linked;
    MaterialJobManager manager(linked.host);
    for (auto _ : state) {
        for (auto& material : linked.host.materials) {
            material->pending.fetch_add(1);
            manager.QueueMaterial(*material, false);
            manager.Update(false);
        }
        while (manager.IsBusy())
            manager.Update(false);
    }
    state.SetItemsProcessed(state.iterations() * Jobs);
}
BENCHMARK(BM_ManagerHandOff)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the worker takes each job as soon as it is pushed and hands it back at once.
void BM_ConditionVariableDequeHandOff(benchmark::State& state)
{
    EnsureMainThreadMemory();
    LinkedMaterials linked;
    std::mutex lock;
    std::condition_variable toWorker;
    std::condition_variable toMain;
    std::deque<GeneratorState*> forward;
    std::deque<GeneratorState*> back;
    bool quit = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> guard(lock);
        while (true) {
            toWorker.wait(guard, [&] { return quit || !forward.empty(); });
            if (quit)
                return;
            while (!forward.empty()) {
                back.push_back(forward.front());
                forward.pop_front();
            }
            toMain.notify_one();
        }
    });
    for (auto _ : state) {
        int32_t returned = 0;
        for (auto& material : linked.host.materials) {
            auto* job = NewLabelled<GeneratorState>(Label77, material->state);
            {
                std::lock_guard<std::mutex> guard(lock);
                forward.push_back(job);
            }
            toWorker.notify_one();
            std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
            if (guard.owns_lock()) {
                for (GeneratorState* done : back)
                    DeleteLabelled(done, Label77);
                returned += int32_t(back.size());
                back.clear();
            }
        }
        std::unique_lock<std::mutex> guard(lock);
        while (returned < Jobs) {
            toMain.wait(guard, [&] { return !back.empty(); });
            for (GeneratorState* done : back)
                DeleteLabelled(done, Label77);
            returned += int32_t(back.size());
            back.clear();
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        quit = true;
    }
    toWorker.notify_one();
    worker.join();
    state.SetItemsProcessed(state.iterations() * Jobs);
}
BENCHMARK(BM_ConditionVariableDequeHandOff)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleUpdate(benchmark::State& state)
{
    EnsureMainThreadMemory();
    NoOpHost host;
    MaterialJobManager manager(host);
    for (auto _ : state)
        manager.Update(false);
}
BENCHMARK(BM_IdleUpdate);

}  // namespace
