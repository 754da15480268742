#pragma once
// Internal to the generator library; promises nothing to its callers. The objects behind the
// opaque handles.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "platform/generator/generator_library.h"
#include "platform/generator/generator_package_format.h"

template <class T>
using GeneratorVector = std::vector<T, StlAllocator<T, MemoryLabel::Label77>>;

enum class GeneratorObjectKind : uint32_t { Context = 0x47435458, Instance = 0x47494E53, LinkerContext = 0x474C4358, Linker = 0x474C4E4B };

struct GeneratorObjectBase {
    explicit GeneratorObjectBase(GeneratorObjectKind kind) : kind(kind) {}
    GeneratorObjectKind kind;
};

// Worker slots and level word of the last configuration.
struct GeneratorConfiguration {
    bool configured = false;
    uint32_t workerCount = 0;
    uint32_t level = 0;
    void Apply(const uint8_t* block);
};

struct GeneratorContextObject : GeneratorObjectBase {
    GeneratorContextObject() : GeneratorObjectBase(GeneratorObjectKind::Context) {}
    void* userData = nullptr;
    GeneratorCallback callbacks[GeneratorCallbacks::Count] = {};
    GeneratorConfiguration configuration;

    void* AllocatePixels(size_t size) const;
    void FreePixels(void* pixels) const;
};

// One input value as the instance holds it: raw words, or the descriptor's address.
struct GeneratorInputValue {
    uint32_t words[4] = {0, 0, 0, 0};
    const uint8_t* descriptor = nullptr;
};

struct GeneratorInstanceObject : GeneratorObjectBase {
    GeneratorInstanceObject() : GeneratorObjectBase(GeneratorObjectKind::Instance) {}
    GeneratorContextObject* context = nullptr;
    GeneratorFormat::Package package;
    GeneratorVector<uint32_t> listed;  // package input positions of the listed (not fixed) inputs
    GeneratorVector<GeneratorInputValue> values;  // by package input position
    GeneratorVector<uint32_t> requested;  // output ids
    GeneratorConfiguration configuration;
};

struct GeneratorLinkerContextObject : GeneratorObjectBase {
    GeneratorLinkerContextObject() : GeneratorObjectBase(GeneratorObjectKind::LinkerContext) {}
    GeneratorCallbacks::RenumberFunction renumber = nullptr;
};

struct GeneratorLinkerObject : GeneratorObjectBase {
    GeneratorLinkerObject() : GeneratorObjectBase(GeneratorObjectKind::Linker) {}
    GeneratorLinkerContextObject* context = nullptr;
    GeneratorFormat::Package linked;
    GeneratorVector<uint32_t> declared;  // ids of the declared outputs
    GeneratorVector<uint32_t> selected;
    bool keepSelectedOnly = false;
    std::vector<uint8_t> bytes;  // of the last link
};

template <class T>
T* GeneratorCast(GeneratorHandle handle, GeneratorObjectKind kind)
{
    return handle != nullptr && handle->kind == kind ? static_cast<T*>(handle) : nullptr;
}
