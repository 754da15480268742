// The generator library through its operations: instances list their inputs, runs call the
// host back from their workers and compute the formulas, the linker renumbers colliding ids
// and declares outputs, and injected faults fail exactly the next call.

#include "platform/generator/generator_library.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/syscall.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/generator/generator_package_format.h"

namespace {

using namespace GeneratorFormat;

// Input defaults are stored as 32-bit words, so a float goes in by its bits; memcpy copies them
// without breaking the aliasing rules. 1.0f becomes 0x3F800000.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

uint32_t ThreadId() { return uint32_t(syscall(SYS_gettid)); }

// A colour input 1, a cell-size input 2, an image input 3 (asked in layout 8, 2 x 1), and the
// outputs 10 (flat colour), 11 (4 x 2 checker of cell 1 by default) and 12 (pass-through).
Package HostPackage()
{
    Package package;
    package.inputs.push_back(Input{1, 3, {FloatBits(1.0f), 0, 0, FloatBits(1.0f)}, 0, "tint"});
    package.inputs.push_back(Input{2, 4, {1, 0, 0, 0}, 0, "cells"});
    package.inputs.push_back(Input{3, ValueImage, {8, 2, 1, 0}, 0, "picture"});
    Output flat;
    flat.id = 10;
    flat.formula = Formula::FlatColour;
    // Operands are input ids, not positions. The flat colour reads input 1; the checker below
    // reads its colour from input 1 and its cell size from input 2. Changing an input's id means
    // changing the operands that name it.
    flat.operandA = 1;
    Output checker;
    checker.id = 11;
    checker.formula = Formula::Checker;
    checker.width = 4;
    checker.height = 2;
    checker.operandA = 1;
    checker.operandB = 2;
    Output copy;
    copy.id = 12;
    copy.formula = Formula::PassThrough;
    copy.width = 2;
    copy.height = 1;
    copy.operandA = 3;
    package.outputs = {flat, checker, copy};
    return package;
}

// The context's user data, which the callbacks cast back to this type. They can run on several
// workers at once, so they touch the fields under the mutex; the tests read them without it, after
// Run has returned.
struct Host {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> outputs;
    std::vector<std::vector<uint8_t>> requests;
    std::set<uint32_t> callbackThreads;
    // The answer to every image request: RGB pixels (red, green).
    uint8_t pixels[6] = {255, 0, 0, 0, 255, 0};
    // Must outlive the run: the test passes its address to SetInput while it is still all zero,
    // and OnImage fills it later, during the run.
    uint8_t descriptor[GeneratorLayout::DescriptorBytes] = {};
    int32_t allocations = 0;
};

int32_t OnOutput(void* userData, GeneratorHandle instance, const void* request)
{
    auto* host = static_cast<Host*>(userData);
    GeneratorOutputInfo info;
    if (GeneratorOutput::Query(instance, request, &info) != GeneratorOk)
        return 1;
    GeneratorImage image;
    if (GeneratorOutput::Answer(request, 2, info.outputId, 1, &image) != GeneratorOk)
        return 1;
    // Taken only after Answer. OnAllocate and OnFree lock the same mutex, which is not recursive,
    // so an allocation made inside Answer would deadlock if it were already held.
    std::lock_guard<std::mutex> lock(host->mutex);
    const auto* bytes = static_cast<const uint8_t*>(image.pixels);
    host->outputs.push_back({info.outputId, std::vector<uint8_t>(bytes, bytes + size_t(image.width) * image.height * 4)});
    host->callbackThreads.insert(ThreadId());
    // After a successful Answer the pixels belong to the host. They came from malloc in
    // OnAllocate, so free matches. The count is lowered by hand because calling OnFree here would
    // lock the mutex a second time.
    std::free(image.pixels);
    --host->allocations;
    return 0;
}

void OnImage(void* userData, GeneratorHandle, int32_t, const uint8_t* request)
{
    auto* host = static_cast<Host*>(userData);
    std::lock_guard<std::mutex> lock(host->mutex);
    host->requests.emplace_back(request, request + GeneratorLayout::RequestBytes);
    host->callbackThreads.insert(ThreadId());
    const uint8_t* pixels = host->pixels;
    // The descriptor takes the array's address, not its contents. The local pointer is needed for
    // that: sizeof gives a pointer's size here, while sizeof(host->pixels) would give the array's
    // 6 bytes.
    std::memcpy(host->descriptor + GeneratorLayout::DescriptorPixels, &pixels, sizeof(pixels));
    const uint16_t width = 2;
    const uint16_t height = 1;
    std::memcpy(host->descriptor + GeneratorLayout::DescriptorWidth, &width, 2);
    std::memcpy(host->descriptor + GeneratorLayout::DescriptorHeight, &height, 2);
    host->descriptor[GeneratorLayout::DescriptorLayout] = request[GeneratorLayout::RequestLayout];
}

void* OnAllocate(void* userData, size_t size, size_t)
{
    auto* host = static_cast<Host*>(userData);
    std::lock_guard<std::mutex> lock(host->mutex);
    ++host->allocations;
    return std::malloc(size);
}

void OnFree(void* userData, void* pointer)
{
    auto* host = static_cast<Host*>(userData);
    std::lock_guard<std::mutex> lock(host->mutex);
    --host->allocations;
    std::free(pointer);
}

class GeneratorLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Call counts and pending faults are static, so a test clears them at both ends; otherwise
        // the counts expected by the fault test would include calls of earlier tests.
        GeneratorCalls::Reset();
        ASSERT_EQ(GeneratorContext::Create(&context, &host, GeneratorContextVersion, 0), GeneratorOk);
        // The casts hide each callback's signature from the compiler, so number and function must
        // be paired by hand: 2 offers an output, 9 asks for an image, 5 allocates and 6 frees.
        GeneratorContext::SetCallback(context, 2, reinterpret_cast<GeneratorCallback>(&OnOutput));
        GeneratorContext::SetCallback(context, 9, reinterpret_cast<GeneratorCallback>(&OnImage));
        GeneratorContext::SetCallback(context, 5, reinterpret_cast<GeneratorCallback>(&OnAllocate));
        GeneratorContext::SetCallback(context, 6, reinterpret_cast<GeneratorCallback>(&OnFree));
    }
    void TearDown() override
    {
        // The context goes first, so that blocks it gives back through OnFree are counted before
        // the balance is checked.
        GeneratorContext::Destroy(context);
        EXPECT_EQ(host.allocations, 0) << "every output's pixels went to the host or back";
        GeneratorCalls::Reset();
    }
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value; a failed Open
    // therefore hands its handle on to the caller. The package bytes end with this function, so an
    // instance has to work without them.
    GeneratorHandle Open(const Package& package)
    {
        const std::vector<uint8_t> bytes = Write(package);
        GeneratorHandle instance = nullptr;
        EXPECT_EQ(GeneratorPackage::Open(&instance, context, bytes.data(), bytes.size(), 0), GeneratorOk);
        return instance;
    }
    void Configure(GeneratorHandle target, uint32_t workers)
    {
        uint8_t block[GeneratorLayout::ConfigBytes] = {};
        for (uint32_t slot = 0; slot < GeneratorLayout::ConfigSlotCount; ++slot)
            block[GeneratorLayout::ConfigSlots + slot] =
                slot < workers ? GeneratorLayout::WorkerSlotActive : GeneratorLayout::WorkerSlotIdle;
        ASSERT_EQ(GeneratorContext::Configure(target, 0, block, 0, 0), GeneratorOk);
    }
    // Searches by id because workers may finish in any order. The result is null if the output was
    // not offered, and it points into host.outputs, so it must not be used after that vector grows
    // or is cleared.
    const std::vector<uint8_t>* OutputBytes(uint32_t id)
    {
        for (const auto& [outputId, bytes] : host.outputs) {
            if (outputId == id)
                return &bytes;
        }
        return nullptr;
    }

    Host host;
    GeneratorHandle context = nullptr;
};

TEST_F(GeneratorLibraryTest, InputIdsAreListedInOrderAndAnErrorPastTheLast)
{
    GeneratorHandle instance = Open(HostPackage());
    uint32_t id = 0;
    const uint32_t expected[] = {1, 2, 3};
    for (int32_t index = 0; index < 3; ++index) {
        ASSERT_EQ(GeneratorPackage::InputIdByIndex(instance, index, &id), GeneratorOk);
        EXPECT_EQ(id, expected[index]);
    }
    EXPECT_NE(GeneratorPackage::InputIdByIndex(instance, 3, &id), GeneratorOk);
    EXPECT_NE(GeneratorPackage::InputIdByIndex(instance, -1, &id), GeneratorOk);
    EXPECT_EQ(GeneratorPackage::InputIdByIndex(context, 0, &id), GeneratorInvalidHandle);
    GeneratorObject::Free(instance);
}

TEST_F(GeneratorLibraryTest, ARunOnWorkersAsksForEachImageAndOffersEachRequestedOutput)
{
    GeneratorHandle instance = Open(HostPackage());
    Configure(instance, 2);
    GeneratorPackage::SetInput(instance, 0, 2, 5, host.descriptor, 0);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    ASSERT_EQ(GeneratorPackage::SetInput(instance, 0, 0, 3, green, 0), GeneratorOk);
    const uint32_t outputs[] = {10, 11, 12};
    ASSERT_EQ(GeneratorPackage::ComputeOutputs(instance, 2, outputs, 3, 0), GeneratorOk);
    ASSERT_EQ(GeneratorContext::Run(instance, 0), GeneratorOk);

    // Of the three requested outputs just the pass-through reads the picture, hence one request.
    // Its size and layout are those of input 3's defaults {8, 2, 1, 0}: layout 8, width 2, height
    // 1.
    ASSERT_EQ(host.requests.size(), 1u);
    const std::vector<uint8_t>& request = host.requests[0];
    int32_t width = 0;
    int32_t height = 0;
    std::memcpy(&width, &request[GeneratorLayout::RequestWidth], 4);
    std::memcpy(&height, &request[GeneratorLayout::RequestHeight], 4);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(request[GeneratorLayout::RequestLayout], 8);

    ASSERT_EQ(host.outputs.size(), 3u);
    EXPECT_EQ(*OutputBytes(10), (std::vector<uint8_t>{0, 255, 0, 255}));
    // Two rows of four pixels. At cell size 1 a pixel is light when x + y is even, so the first
    // row starts green and the second starts black.
    const std::vector<uint8_t> checker = {0, 255, 0, 255, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255,
                                          0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(*OutputBytes(11), checker);
    EXPECT_EQ(*OutputBytes(12), (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255}));
    EXPECT_EQ(host.callbackThreads.count(ThreadId()), 0u) << "callbacks come from the workers";
    EXPECT_GE(host.callbackThreads.size(), 1u);
    EXPECT_LE(host.callbackThreads.size(), 4u) << "two workers a phase";

    // The requests end with the run; a run without requests offers nothing.
    ASSERT_EQ(GeneratorPackage::EndRun(instance), GeneratorOk);
    host.outputs.clear();
    ASSERT_EQ(GeneratorContext::Run(instance, 0), GeneratorOk);
    EXPECT_TRUE(host.outputs.empty());
    GeneratorObject::Free(instance);
}

TEST_F(GeneratorLibraryTest, WithoutWorkersARunCallsBackOnTheCallingThread)
{
    GeneratorHandle instance = Open(HostPackage());
    const uint32_t output = 11;
    const int32_t cells[4] = {2, 0, 0, 0};
    ASSERT_EQ(GeneratorPackage::SetInput(instance, 0, 1, 4, cells, 0), GeneratorOk);
    ASSERT_EQ(GeneratorPackage::ComputeOutputs(instance, 2, &output, 1, 0), GeneratorOk);
    ASSERT_EQ(GeneratorContext::Run(instance, 0), GeneratorOk);
    EXPECT_EQ(host.callbackThreads, std::set<uint32_t>{ThreadId()});
    // Cells of 2: the first two pixels of the row are light (red), the next two dark.
    const std::vector<uint8_t>& bytes = *OutputBytes(11);
    // Byte 4 is the red of pixel 1 and byte 8 that of pixel 2. With the default cell size of 1
    // both values would be swapped, so these two bytes prove that the input was used.
    EXPECT_EQ(bytes[4], 255);
    EXPECT_EQ(bytes[8], 0);
    GeneratorObject::Free(instance);
}

TEST_F(GeneratorLibraryTest, InstanceCallsRefuseWhatDoesNotFit)
{
    GeneratorHandle instance = Open(HostPackage());
    const float values[4] = {};
    const uint32_t unknown = 99;
    // Input 0 is a colour of type 3, so type 4 is refused, and index 3 is one past the last input.
    // A null value is an error unless SetInputHint is passed, as two lines further down.
    EXPECT_EQ(GeneratorPackage::SetInput(instance, 0, 0, 4, values, 0), GeneratorTypeMismatch);
    EXPECT_EQ(GeneratorPackage::SetInput(instance, 0, 3, 3, values, 0), GeneratorIndexOutOfRange);
    EXPECT_EQ(GeneratorPackage::SetInput(instance, 0, 0, 3, nullptr, 0), GeneratorInvalidArgument);
    EXPECT_EQ(GeneratorPackage::SetInput(instance, SetInputHint, 0, 3, nullptr, 0), GeneratorOk);
    EXPECT_EQ(GeneratorPackage::ComputeOutputs(instance, 2, &unknown, 1, 0), GeneratorUnknownId);
    const uint8_t damaged[3] = {1, 2, 3};
    GeneratorHandle other = nullptr;
    EXPECT_NE(GeneratorPackage::Open(&other, context, damaged, sizeof(damaged), 0), GeneratorOk);
    EXPECT_EQ(other, nullptr);
    GeneratorHandle badContext = nullptr;
    EXPECT_EQ(GeneratorContext::Create(&badContext, nullptr, 0x10003, 0), GeneratorVersionMismatch);
    GeneratorObject::Free(instance);
}

// One call of the linker's callback: kind is 1 for an input and 0 for an output. The defaulted
// comparison lets whole lists be compared, order included.
struct Renumbering {
    int32_t kind;
    uint32_t from;
    uint32_t to;
    bool operator==(const Renumbering&) const = default;
};
std::vector<Renumbering> renumberings;

void OnRenumber(void*, int32_t kind, uint32_t from, uint32_t to) { renumberings.push_back({kind, from, to}); }

TEST_F(GeneratorLibraryTest, TheLinkerConcatenatesRenumbersAndDeclaresOutputs)
{
    renumberings.clear();
    GeneratorHandle linkerContext = nullptr;
    GeneratorHandle linker = nullptr;
    ASSERT_EQ(LinkerContext::Create(&linkerContext, LinkerVersionMajor, LinkerVersionMinor), GeneratorOk);
    ASSERT_EQ(LinkerContext::SetCallback(linkerContext, 4, reinterpret_cast<GeneratorCallback>(&OnRenumber)),
              GeneratorOk);
    ASSERT_EQ(Linker::Create(&linker, linkerContext), GeneratorOk);
    const std::vector<uint8_t> bytes = Write(HostPackage());
    ASSERT_EQ(Linker::AddPackage(linker, bytes.data(), bytes.size()), GeneratorOk);
    EXPECT_TRUE(renumberings.empty()) << "the first package keeps its ids";
    ASSERT_EQ(Linker::AddPackage(linker, bytes.data(), bytes.size()), GeneratorOk);
    // The second package has the same bytes, so all its ids collide. Inputs and outputs are
    // numbered separately, each going on from its highest id: 3 is followed by 4, 5 and 6, and 12
    // by 13, 14 and 15.
    const std::vector<Renumbering> expected = {{1, 1, 4}, {1, 2, 5}, {1, 3, 6}, {0, 10, 13}, {0, 11, 14}, {0, 12, 15}};
    EXPECT_EQ(renumberings, expected);

    // The second copy's cell size is fixed at 2; an output takes the second checker's red
    // channel into red and blue, inverted, with alpha from its alpha.
    ASSERT_EQ(Linker::SetIntegerInput(linker, 5, 2, 0, 0, 0), GeneratorOk);
    EXPECT_EQ(Linker::SetIntegerInput(linker, 4, 2, 0, 0, 0), GeneratorTypeMismatch);
    // An entry holds the source output, its channel, and the results for a source of 0 and of
    // full. So {14, 0, 1, 0} inverts red, a pair 0, 0 gives 0 for whatever is read, and 0, 1
    // copies the channel.
    GeneratorChannelMap channelMap;
    channelMap.remap = 1;
    channelMap.channels[0] = {14, 0, 1.0f, 0.0f};
    channelMap.channels[1] = {14, 0, 0.0f, 0.0f};
    channelMap.channels[2] = {14, 0, 1.0f, 0.0f};
    channelMap.channels[3] = {14, 3, 0.0f, 1.0f};
    uint32_t declared = 0;
    ASSERT_EQ(Linker::DeclareOutput(linker, &declared, 0, 0, 2, &channelMap), GeneratorOk);
    EXPECT_EQ(declared, 16u);
    uint32_t unused = 0;
    EXPECT_EQ(Linker::DeclareOutput(linker, &unused, 17, 0, 2, &channelMap), GeneratorUnsupportedFormat);
    ASSERT_EQ(Linker::SetOption(linker, 2, 0), GeneratorOk);
    EXPECT_EQ(Linker::SetOption(linker, 1, 99), GeneratorUnknownId);
    ASSERT_EQ(Linker::SetOption(linker, 1, declared), GeneratorOk);
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    ASSERT_EQ(Linker::Link(linker, &linked, &linkedSize), GeneratorOk);

    GeneratorHandle instance = nullptr;
    // The linked bytes came from the linker and are not freed by the test, so they are opened
    // before the linker is destroyed. The instance is then used without them.
    ASSERT_EQ(GeneratorPackage::Open(&instance, context, linked, linkedSize, 0), GeneratorOk);
    Linker::Destroy(linker);
    LinkerContext::Destroy(linkerContext);
    // The fixed input is no longer listed: five of six.
    uint32_t id = 0;
    // The listed ids are 1, 2, 3, 4 and 6, so index 4 gives 6 and index 5 is past the end.
    EXPECT_EQ(GeneratorPackage::InputIdByIndex(instance, 4, &id), GeneratorOk);
    EXPECT_EQ(id, 6u);
    EXPECT_NE(GeneratorPackage::InputIdByIndex(instance, 5, &id), GeneratorOk);
    ASSERT_EQ(GeneratorPackage::ComputeOutputs(instance, 2, &declared, 1, 0), GeneratorOk);
    ASSERT_EQ(GeneratorContext::Run(instance, 0), GeneratorOk);
    // Red (the default tint) cells of 2: pixel 0 light, so red 255 becomes red and blue 0;
    // pixel 2 dark, red 0 becomes 255.
    const std::vector<uint8_t>& pixels = *OutputBytes(declared);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 8, pixels.begin() + 12), (std::vector<uint8_t>{255, 0, 255, 255}));
    GeneratorObject::Free(instance);
}

TEST_F(GeneratorLibraryTest, RenumberedAndDeclaredIdsWrapPastTheTopWithoutZeroOrCollisions)
{
    // Puts the highest 32-bit id on an input and an output, and lets the operands that named input
    // 1 follow it. Counting on from there wraps to 0, which is not a valid id, and then runs into
    // ids in use such as input 2, so the linker has to step over both.
    Package package = HostPackage();
    package.inputs[0].id = 0xFFFFFFFF;
    package.outputs[0].operandA = 0xFFFFFFFF;
    package.outputs[1].operandA = 0xFFFFFFFF;
    package.outputs[2].id = 0xFFFFFFFF;
    const std::vector<uint8_t> bytes = Write(package);
    GeneratorHandle linkerContext = nullptr;
    GeneratorHandle linker = nullptr;
    ASSERT_EQ(LinkerContext::Create(&linkerContext, LinkerVersionMajor, LinkerVersionMinor), GeneratorOk);
    ASSERT_EQ(Linker::Create(&linker, linkerContext), GeneratorOk);
    ASSERT_EQ(Linker::AddPackage(linker, bytes.data(), bytes.size()), GeneratorOk);
    ASSERT_EQ(Linker::AddPackage(linker, bytes.data(), bytes.size()), GeneratorOk);
    GeneratorChannelMap channelMap;
    for (uint32_t c = 0; c < 4; ++c)
        channelMap.channels[c] = {0xFFFFFFFF, c, 0.0f, 1.0f};
    uint32_t declared = 0;
    ASSERT_EQ(Linker::DeclareOutput(linker, &declared, 0, 0, 2, &channelMap), GeneratorOk);
    EXPECT_NE(declared, 0u);
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    ASSERT_EQ(Linker::Link(linker, &linked, &linkedSize), GeneratorOk);
    Package read;
    EXPECT_EQ(Parse(linked, linkedSize, read), ParseOk) << "unique ids, none 0";
    // Three outputs from each copy and the declared one.
    EXPECT_EQ(read.outputs.size(), 7u);
    Linker::Destroy(linker);
    LinkerContext::Destroy(linkerContext);
}

TEST_F(GeneratorLibraryTest, AnInjectedFaultFailsOnlyTheNextCallOfItsOperation)
{
    const std::vector<uint8_t> bytes = Write(HostPackage());
    // A fault is found by the operation's name as text and is used up by the call it fails. That
    // call returns the given number unchanged, 77 here and 5 for the run below.
    GeneratorCalls::FailNext("GeneratorPackage::Open", 77);
    GeneratorHandle instance = nullptr;
    EXPECT_EQ(GeneratorPackage::Open(&instance, context, bytes.data(), bytes.size(), 0), 77);
    EXPECT_EQ(instance, nullptr);
    ASSERT_EQ(GeneratorPackage::Open(&instance, context, bytes.data(), bytes.size(), 0), GeneratorOk);
    // The failed call counts as well, hence 2.
    EXPECT_EQ(GeneratorCalls::Count("GeneratorPackage::Open"), 2u);
    GeneratorCalls::FailNext("GeneratorContext::Run", 5);
    EXPECT_EQ(GeneratorContext::Run(instance, 0), 5);
    EXPECT_EQ(GeneratorContext::Run(instance, 0), GeneratorOk);
    EXPECT_EQ(GeneratorCalls::Count("GeneratorContext::Run"), 2u);
    EXPECT_EQ(GeneratorCalls::Count("Linker::Link"), 0u);
    GeneratorObject::Free(instance);
}

}  // namespace
