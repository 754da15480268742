// A run of a package instance: the image-input requests, the output images, their offer to
// the host, and the workers that share both.

#include <atomic>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "core/threads/thread.h"
#include "platform/generator/generator_library.h"
#include "platform/generator/generator_objects.h"
#include "platform/generator/generator_pixels.h"

namespace {

// What callback 2's request word points at during the call.
struct OutputOffer {
    // Query compares this with the handle it is given, so an offer cannot be read in the name of
    // another instance.
    const GeneratorInstanceObject* instance = nullptr;
    const GeneratorFormat::Output* output = nullptr;
    void* pixels = nullptr;  // null once the host took them
};

// Shared by the workers of one run. The vectors and imagePhase are written by the calling thread
// while no worker runs and are just read during a phase; result is atomic because several workers
// may fail at the same time.
struct RunState {
    GeneratorInstanceObject* instance = nullptr;
    GeneratorVector<uint32_t> imageInputs;  // listed indices of the image inputs
    GeneratorVector<const GeneratorFormat::Output*> outputs;
    std::atomic<int32_t> result{GeneratorOk};
    bool imagePhase = true;

    void Fail(int32_t code)
    {
        // The exchange succeeds only while the result is still GeneratorOk, so the first failure
        // is kept and later ones are dropped. The remaining items are still worked on.
        int32_t expected = GeneratorOk;
        result.compare_exchange_strong(expected, code);
    }
};

// The size an image input is asked in: its own (defaults 1 and 2) when given, else that of the
// first output that passes it through, else 1 x 1. Its layout is default 0.
void BuildRequest(const GeneratorInstanceObject& instance, const GeneratorFormat::Input& input, uint8_t* request)
{
    std::memset(request, 0, GeneratorLayout::RequestBytes);
    int32_t width = int32_t(input.defaults[1]);
    int32_t height = int32_t(input.defaults[2]);
    // One missing side discards both: defaults of 64 by 0 ignore the 64 and take the pass-through
    // output's size.
    if (width <= 0 || height <= 0) {
        width = 1;
        height = 1;
        for (const GeneratorFormat::Output& output : instance.package.outputs) {
            if (output.formula == GeneratorFormat::Formula::PassThrough && output.operandA == input.id) {
                width = output.width;
                height = output.height;
                break;
            }
        }
    }
    std::memcpy(request + GeneratorLayout::RequestInputId, &input.id, 4);
    std::memcpy(request + GeneratorLayout::RequestWidth, &width, 4);
    std::memcpy(request + GeneratorLayout::RequestHeight, &height, 4);
    request[GeneratorLayout::RequestLayout] = uint8_t(input.defaults[0]);
}

void RequestImage(RunState& state, size_t item)
{
    GeneratorInstanceObject& instance = *state.instance;
    const auto request = reinterpret_cast<GeneratorCallbacks::ImageRequestFunction>(
        instance.context->callbacks[GeneratorCallbacks::ImageRequest]);
    if (request == nullptr)
        return;
    // There are two index steps: imageInputs holds positions in listed, and listed holds positions
    // in package.inputs. The host receives the position in listed.
    const uint32_t index = state.imageInputs[item];
    uint8_t block[GeneratorLayout::RequestBytes];
    BuildRequest(instance, instance.package.inputs[instance.listed[index]], block);
    request(instance.context->userData, &instance, int32_t(index), block);
}

void ComputeOutput(RunState& state, size_t item)
{
    GeneratorInstanceObject& instance = *state.instance;
    const GeneratorFormat::Output& output = *state.outputs[item];
    // Tested before the allocation, so a refused output leaves nothing to release.
    if (output.format != GeneratorFormat::FormatRGBA8) {
        state.Fail(GeneratorUnsupportedFormat);
        return;
    }
    const size_t bytes = size_t(output.width) * output.height * 4;
    auto* pixels = static_cast<uint8_t*>(instance.context->AllocatePixels(bytes));
    if (pixels == nullptr) {
        state.Fail(GeneratorOutOfMemory);
        return;
    }
    for (uint32_t y = 0; y < output.height; ++y) {
        for (uint32_t x = 0; x < output.width; ++x)
            std::memcpy(pixels + (size_t(y) * output.width + x) * 4, EvaluateGeneratorPixel(instance, output, x, y).channels, 4);
    }
    // The offer lives in this stack frame, so the host may use it only during the callback. Answer
    // changes it through the pointer when the host takes the image.
    OutputOffer offer{&instance, &output, pixels};
    const auto offerOutput = reinterpret_cast<GeneratorCallbacks::OutputRequestFunction>(
        instance.context->callbacks[GeneratorCallbacks::OutputRequest]);
    if (offerOutput != nullptr)
        offerOutput(instance.context->userData, &instance, &offer);
    // Frees offer.pixels and not the local pointer: after an Answer the image belongs to the host
    // and must not be freed here. Without a callback or an answer, the two are equal and the image
    // is released.
    instance.context->FreePixels(offer.pixels);
}

struct WorkerTask {
    RunState* state = nullptr;
    uint32_t worker = 0;
    uint32_t workerCount = 1;
};

void RunShare(RunState& state, uint32_t worker, uint32_t workerCount)
{
    const size_t items = state.imagePhase ? state.imageInputs.size() : state.outputs.size();
    // Items are dealt out in strides, so no shared counter is needed: with 3 workers and 7 items,
    // worker 0 takes 0, 3 and 6, worker 1 takes 1 and 4, and worker 2 takes 2 and 5. A worker
    // whose number is not below the item count does nothing.
    for (size_t item = worker; item < items; item += workerCount) {
        if (state.imagePhase)
            RequestImage(state, item);
        else
            ComputeOutput(state, item);
    }
}

void* WorkerBody(void* userData)
{
    auto* task = static_cast<WorkerTask*>(userData);
    RunShare(*task->state, task->worker, task->workerCount);
    return nullptr;
}

// One phase over the workers, the calling thread waiting for them; without workers, or when
// none could be started, on the calling thread.
void RunPhase(RunState& state, uint32_t workerCount)
{
    if (workerCount == 0) {
        RunShare(state, 0, 1);
        return;
    }
    GeneratorVector<Thread*> threads;
    // Sized before the first thread starts, because running threads hold pointers to the elements
    // and growth would move them.
    GeneratorVector<WorkerTask> tasks(workerCount);
    for (uint32_t worker = 0; worker < workerCount; ++worker) {
        tasks[worker] = WorkerTask{&state, worker, workerCount};
        auto* thread = NewLabelled<Thread>(Label77);
        thread->name = "GeneratorWorker";
        thread->Run(&WorkerBody, &tasks[worker], 0, 0);
        // A thread that has already finished is not running either, so the empty handle is tested
        // as well.
        if (!thread->IsRunning() && thread->handle == pthread_t{}) {
            // Not started: this thread takes the share.
            DeleteLabelled(thread, Label77);
            RunShare(state, worker, workerCount);
            continue;
        }
        threads.push_back(thread);
    }
    // The wait keeps state and tasks alive while workers use them, and it separates the phases: no
    // output is computed before the image requests have returned.
    for (Thread* thread : threads) {
        thread->WaitForExit(false);
        DeleteLabelled(thread, Label77);
    }
}

}  // namespace

namespace GeneratorContext {

int32_t Run(GeneratorHandle target, int32_t)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorContext::Run"))
        return fault;
    // A context is a valid target with nothing to run.
    if (GeneratorCast<GeneratorContextObject>(target, GeneratorObjectKind::Context) != nullptr)
        return GeneratorOk;
    auto* instance = GeneratorCast<GeneratorInstanceObject>(target, GeneratorObjectKind::Instance);
    if (instance == nullptr)
        return GeneratorInvalidHandle;
    RunState state;
    state.instance = instance;
    for (uint32_t index = 0; index < instance->listed.size(); ++index) {
        if (instance->package.inputs[instance->listed[index]].valueType == GeneratorFormat::ValueImage)
            state.imageInputs.push_back(index);
    }
    // ComputeOutput dereferences these pointers without a test, so requested must hold ids that
    // the package has.
    for (const uint32_t id : instance->requested)
        state.outputs.push_back(instance->package.FindOutput(id));
    // The instance's configuration replaces the context's as a whole. If neither is configured,
    // the worker count is 0 and the calling thread does the work.
    const GeneratorConfiguration& configuration =
        instance->configuration.configured ? instance->configuration : instance->context->configuration;
    const uint32_t workerCount = configuration.configured ? configuration.workerCount : 0;
    // Images are requested first because pass-through outputs read the image descriptors. The flag
    // changes only between phases, when no worker reads it.
    state.imagePhase = true;
    RunPhase(state, workerCount);
    state.imagePhase = false;
    RunPhase(state, workerCount);
    return state.result.load();
}

}  // namespace GeneratorContext

namespace GeneratorOutput {

int32_t Query(GeneratorHandle instance, const void* request, GeneratorOutputInfo* info)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorOutput::Query"))
        return fault;
    const auto* offer = static_cast<const OutputOffer*>(request);
    if (offer == nullptr || info == nullptr || offer->instance != instance)
        return GeneratorInvalidArgument;
    info->outputId = offer->output->id;
    info->format = offer->output->format;
    info->width = offer->output->width;
    info->height = offer->output->height;
    return GeneratorOk;
}

// Hands the pixels over to the host, at most once per offer, and describes them in slot.
int32_t Answer(const void* request, int32_t kind, uint32_t outputId, int32_t count, GeneratorImage* slot)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorOutput::Answer"))
        return fault;
    auto* offer = static_cast<OutputOffer*>(const_cast<void*>(request));
    if (offer == nullptr || slot == nullptr || kind != 2 || count != 1)
        return GeneratorInvalidArgument;
    if (offer->output->id != outputId)
        return GeneratorUnknownId;
    if (offer->pixels == nullptr)
        return GeneratorInvalidArgument;  // answered once already
    slot->pixels = offer->pixels;
    slot->width = offer->output->width;
    slot->height = offer->output->height;
    slot->format = offer->output->format;
    slot->flags = 0;
    slot->mipCount = 1;
    offer->pixels = nullptr;
    return GeneratorOk;
}

}  // namespace GeneratorOutput
