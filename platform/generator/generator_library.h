#pragma once
// The generator library: computes the output images of generated materials from a package
// (generator_package_format.h) and the values of its inputs. The engine reaches it only through
// the operations below; every integer result is 0 for success and an error code otherwise.
//
// Objects: a context (the host's, with its callbacks and user data), package instances opened
// in a context, linker contexts and linkers. Handles are opaque; an operation given a handle of
// another kind, or null, answers GeneratorInvalidHandle. GeneratorObject::Free frees any of them.
//
// A run (GeneratorContext::Run on an instance) first asks the host for every image input of
// the instance (callback 9, one 24-byte request each), then computes every requested output
// and offers it to the host (callback 2), which takes it with GeneratorOutput::Query and
// GeneratorOutput::Answer. Both phases are spread over W worker threads, W being the number of
// worker slots set to WorkerSlotActive by the instance's last configuration (its context's
// when the instance has none); with W = 0 they run on the calling thread. Output pixels come
// from the context's allocation callback (5) and pass to the host with the answer; pixels
// nobody took go back through callback 6.
//
// Threads: objects are not shared between concurrent callers; a run calls the host's
// callbacks from its workers at the same time. The call counts and the injected faults
// (GeneratorCalls) are process-wide and safe on any thread.

#include <cstddef>
#include <cstdint>

struct GeneratorObjectBase;
using GeneratorHandle = GeneratorObjectBase*;

// Error codes.
enum GeneratorResult : int32_t {
    GeneratorOk = 0,
    GeneratorInvalidHandle = 1,
    GeneratorInvalidArgument = 2,
    GeneratorVersionMismatch = 3,
    GeneratorIndexOutOfRange = 4,
    GeneratorTypeMismatch = 5,
    GeneratorUnknownId = 6,
    GeneratorUnsupportedFormat = 7,
    GeneratorOutOfMemory = 8,
    GeneratorNotLinked = 9,
    // A package the parser refused answers the parser's own code (GeneratorFormat::ParseResult).
};

// Layouts handed across the interface, with named offsets.
namespace GeneratorLayout {
// The image-input request of callback 9: 24 bytes, little-endian.
constexpr size_t RequestBytes = 24;
constexpr size_t RequestInputId = 0;  // u32, the image input's id in the package
constexpr size_t RequestWidth = 12;   // i32
constexpr size_t RequestHeight = 16;  // i32
constexpr size_t RequestLayout = 20;  // u8
constexpr size_t RequestExtra = 21;   // u8, copied into the answer
// The pixel descriptor that answers it (the value of an image input): 40 bytes.
constexpr size_t DescriptorBytes = 40;
constexpr size_t DescriptorPixels = 0;   // pointer, 8 bytes
constexpr size_t DescriptorWidth = 8;    // u16
constexpr size_t DescriptorHeight = 10;  // u16
constexpr size_t DescriptorLayout = 12;  // u8
constexpr size_t DescriptorZero = 13;    // u8, 0
constexpr size_t DescriptorExtra = 14;   // u8, the request's extra byte
constexpr size_t DescriptorRequest = 16;  // the 24 request bytes as they came
// Pixel layouts of an image input: 0 RGBA, 8 RGB, 12 grey; bit 0x10 16 bits a channel.
constexpr uint8_t LayoutSixteenBits = 0x10;
bool IsKnownImageLayout(uint8_t layout);
uint32_t LayoutBytesPerPixel(uint8_t layout);  // 0 for an unknown layout
// The configuration block of GeneratorContext::Configure: 88 bytes.
constexpr size_t ConfigBytes = 88;
constexpr size_t ConfigSlots = 4;  // 32 worker-slot bytes
constexpr size_t ConfigSlotCount = 32;
constexpr size_t ConfigLevel = 68;  // u32 level word
constexpr uint8_t WorkerSlotActive = 9;
constexpr uint8_t WorkerSlotIdle = 1;
}  // namespace GeneratorLayout

// One output image as the host keeps it: the pixels (owned by the holder), the size, the
// generator pixel format, a flags byte and the mip count (0: the full chain).
struct GeneratorImage {
    void* pixels = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t format = 0;
    uint8_t flags = 0;
    uint8_t mipCount = 0;
    uint8_t reserved = 0;
};

struct GeneratorOutputInfo {
    uint32_t outputId = 0;
    uint8_t format = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

// The channels of a declared output (Linker::DeclareOutput): R, G, B, A records and the remap
// word. With remapping a channel value v in (0, 1) becomes from + (to - from) x v.
struct GeneratorChannelMap {
    struct Record {
        uint32_t sourceOutput = 0;
        uint32_t sourceChannel = 0;
        float from = 0.0f;
        float to = 1.0f;
    };
    Record channels[4];
    int32_t remap = 0;
};

// Callbacks, by index; SetCallback takes them as GeneratorCallback and calls them as below.
using GeneratorCallback = void (*)();
namespace GeneratorCallbacks {
constexpr int32_t OutputRequest = 2;
constexpr int32_t RaisePriority = 3;
constexpr int32_t Renumber = 4;  // linker contexts only
constexpr int32_t Allocate = 5;
constexpr int32_t Free = 6;
constexpr int32_t ImageRequest = 9;
constexpr int32_t Glue = 10;
constexpr int32_t Count = 16;
// request: the word to pass to GeneratorOutput::Query and Answer during the call.
using OutputRequestFunction = int32_t (*)(void* userData, GeneratorHandle instance, const void* request);
using RaisePriorityFunction = void (*)(void* userData, GeneratorHandle instance);
// kind 1: an input id, kind 0: an output id was renumbered.
using RenumberFunction = void (*)(void* userData, int32_t kind, uint32_t oldId, uint32_t newId);
using AllocateFunction = void* (*)(void* userData, size_t size, size_t alignment);
using FreeFunction = void (*)(void* userData, void* pointer);
// inputIndex: the input's index in the instance; request: RequestBytes bytes.
using ImageRequestFunction = void (*)(void* userData, GeneratorHandle instance, int32_t inputIndex,
                                      const uint8_t* request);
}  // namespace GeneratorCallbacks

constexpr uint32_t GeneratorContextVersion = 0x10004;
constexpr uint32_t LinkerVersionMajor = 0x10001;
constexpr uint32_t LinkerVersionMinor = 19;
constexpr int32_t SetInputHint = 2048;  // SetInput flag: a hint, the value is ignored
constexpr int32_t ComputeModeAdd = 2048;  // ComputeOutputs mode bit: add to the requests

namespace GeneratorContext {
int32_t Create(GeneratorHandle* out, void* userData, uint32_t version, int32_t reserved);
int32_t SetCallback(GeneratorHandle context, int32_t index, GeneratorCallback function);
// target: a context or an instance; block: ConfigBytes bytes.
int32_t Configure(GeneratorHandle target, int32_t reserved, const uint8_t* block, int32_t a, int32_t b);
// On an instance: computes its requested outputs; on a context: nothing to do.
int32_t Run(GeneratorHandle target, int32_t reserved);
int32_t Destroy(GeneratorHandle context);
}  // namespace GeneratorContext

namespace GeneratorObject {
int32_t Free(GeneratorHandle object);
}

namespace GeneratorOutput {
int32_t Query(GeneratorHandle instance, const void* request, GeneratorOutputInfo* info);
// Hands the output's pixels to slot (count must be 1, kind 2).
int32_t Answer(const void* request, int32_t kind, uint32_t outputId, int32_t count, GeneratorImage* slot);
}  // namespace GeneratorOutput

namespace GeneratorPackage {
int32_t Open(GeneratorHandle* out, GeneratorHandle context, const uint8_t* bytes, size_t size, int32_t reserved);
// The id of the index-th input the instance lists (fixed inputs are not listed).
int32_t InputIdByIndex(GeneratorHandle instance, int32_t index, uint32_t* id);
// value: four floats or four i32 for number types; for an image input the address of a pixel
// descriptor, read during later runs (it must live until then). With SetInputHint, null.
int32_t SetInput(GeneratorHandle instance, int32_t flags, int32_t inputIndex, int32_t valueType, const void* value,
                 int32_t reserved);
int32_t ComputeOutputs(GeneratorHandle instance, int32_t mode, const uint32_t* outputIds, int32_t count,
                       int32_t reserved);
int32_t EndRun(GeneratorHandle instance);
}  // namespace GeneratorPackage

namespace LinkerContext {
int32_t Create(GeneratorHandle* out, uint32_t versionMajor, uint32_t versionMinor);
int32_t SetCallback(GeneratorHandle context, int32_t index, GeneratorCallback function);
int32_t Destroy(GeneratorHandle context);
}  // namespace LinkerContext

namespace Linker {
int32_t Create(GeneratorHandle* out, GeneratorHandle context);
// Adds a package; ids that collide with ids already added are renumbered (callback 4).
int32_t AddPackage(GeneratorHandle linker, const uint8_t* bytes, size_t size);
int32_t SetIntegerInput(GeneratorHandle linker, uint32_t inputId, int32_t x, int32_t y, int32_t z, int32_t w);
int32_t DeclareOutput(GeneratorHandle linker, uint32_t* newId, int32_t formatCode, int32_t option, int32_t reserved,
                      const GeneratorChannelMap* channelMap);
// Kind 2 (value 0): keep only the declared outputs selected with kind 1 (value: an output id),
// or declared from a selected output.
int32_t SetOption(GeneratorHandle linker, int32_t kind, uint32_t value);
// The bytes stay the linker's until it is destroyed or links again.
int32_t Link(GeneratorHandle linker, const uint8_t** bytes, size_t* size);
int32_t Destroy(GeneratorHandle linker);
}  // namespace Linker

// Calls counted per operation name ("GeneratorContext::Run", ...) and faults injected by name:
// FailNext makes a call of that operation answer code without doing anything: the next one, or
// the one after callsBefore calls that succeed.
namespace GeneratorCalls {
uint64_t Count(const char* operation);
void FailNext(const char* operation, int32_t code, uint64_t callsBefore = 0);
// Counts to zero and every pending fault dropped.
void Reset();
// Counts a call of operation and answers the fault injected for it (0 when none).
int32_t Enter(const char* operation);
}  // namespace GeneratorCalls
