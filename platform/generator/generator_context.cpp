// Contexts, package instances and their inputs, configuration and freeing.

#include <cstring>

#include "core/memory/labelled_new.h"
#include "platform/generator/generator_library.h"
#include "platform/generator/generator_objects.h"

void GeneratorConfiguration::Apply(const uint8_t* block)
{
    configured = true;
    workerCount = 0;
    for (size_t slot = 0; slot < GeneratorLayout::ConfigSlotCount; ++slot) {
        if (block[GeneratorLayout::ConfigSlots + slot] == GeneratorLayout::WorkerSlotActive)
            ++workerCount;
    }
    std::memcpy(&level, block + GeneratorLayout::ConfigLevel, 4);
}

void* GeneratorContextObject::AllocatePixels(size_t size) const
{
    const auto allocate = reinterpret_cast<GeneratorCallbacks::AllocateFunction>(callbacks[GeneratorCallbacks::Allocate]);
    if (allocate != nullptr)
        return allocate(userData, size, 16);
    return MemAlloc(size, 16, Label77, AllocOptionAllowFailure);
}

void GeneratorContextObject::FreePixels(void* pixels) const
{
    if (pixels == nullptr)
        return;
    const auto release = reinterpret_cast<GeneratorCallbacks::FreeFunction>(callbacks[GeneratorCallbacks::Free]);
    if (release != nullptr)
        release(userData, pixels);
    else
        MemFree(pixels, Label77);
}

namespace GeneratorContext {

int32_t Create(GeneratorHandle* out, void* userData, uint32_t version, int32_t)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorContext::Create"))
        return fault;
    if (out == nullptr)
        return GeneratorInvalidArgument;
    *out = nullptr;
    if (version != GeneratorContextVersion)
        return GeneratorVersionMismatch;
    auto* context = NewLabelled<GeneratorContextObject>(Label77);
    context->userData = userData;
    *out = context;
    return GeneratorOk;
}

int32_t SetCallback(GeneratorHandle handle, int32_t index, GeneratorCallback function)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorContext::SetCallback"))
        return fault;
    auto* context = GeneratorCast<GeneratorContextObject>(handle, GeneratorObjectKind::Context);
    if (context == nullptr)
        return GeneratorInvalidHandle;
    if (index < 0 || index >= GeneratorCallbacks::Count || index == GeneratorCallbacks::Renumber)
        return GeneratorIndexOutOfRange;
    context->callbacks[index] = function;
    return GeneratorOk;
}

int32_t Configure(GeneratorHandle target, int32_t, const uint8_t* block, int32_t, int32_t)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorContext::Configure"))
        return fault;
    if (block == nullptr)
        return GeneratorInvalidArgument;
    if (auto* context = GeneratorCast<GeneratorContextObject>(target, GeneratorObjectKind::Context)) {
        context->configuration.Apply(block);
        return GeneratorOk;
    }
    if (auto* instance = GeneratorCast<GeneratorInstanceObject>(target, GeneratorObjectKind::Instance)) {
        instance->configuration.Apply(block);
        return GeneratorOk;
    }
    return GeneratorInvalidHandle;
}

int32_t Destroy(GeneratorHandle handle)
{
    if (GeneratorCast<GeneratorContextObject>(handle, GeneratorObjectKind::Context) == nullptr)
        return GeneratorInvalidHandle;
    return GeneratorObject::Free(handle);
}

}  // namespace GeneratorContext

namespace GeneratorObject {

int32_t Free(GeneratorHandle object)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorObject::Free"))
        return fault;
    if (object == nullptr)
        return GeneratorInvalidHandle;
    switch (object->kind) {
    case GeneratorObjectKind::Context:
        DeleteLabelled(static_cast<GeneratorContextObject*>(object), Label77);
        return GeneratorOk;
    case GeneratorObjectKind::Instance:
        DeleteLabelled(static_cast<GeneratorInstanceObject*>(object), Label77);
        return GeneratorOk;
    case GeneratorObjectKind::LinkerContext:
        DeleteLabelled(static_cast<GeneratorLinkerContextObject*>(object), Label77);
        return GeneratorOk;
    case GeneratorObjectKind::Linker:
        DeleteLabelled(static_cast<GeneratorLinkerObject*>(object), Label77);
        return GeneratorOk;
    }
    return GeneratorInvalidHandle;
}

}  // namespace GeneratorObject

namespace GeneratorPackage {

int32_t Open(GeneratorHandle* out, GeneratorHandle handle, const uint8_t* bytes, size_t size, int32_t)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorPackage::Open"))
        return fault;
    if (out == nullptr)
        return GeneratorInvalidArgument;
    *out = nullptr;
    auto* context = GeneratorCast<GeneratorContextObject>(handle, GeneratorObjectKind::Context);
    if (context == nullptr)
        return GeneratorInvalidHandle;
    GeneratorFormat::Package package;
    if (const int32_t result = GeneratorFormat::Parse(bytes, size, package); result != GeneratorFormat::ParseOk)
        return result;
    auto* instance = NewLabelled<GeneratorInstanceObject>(Label77);
    instance->context = context;
    instance->package = std::move(package);
    instance->values.resize(instance->package.inputs.size());
    for (size_t position = 0; position < instance->package.inputs.size(); ++position) {
        const GeneratorFormat::Input& input = instance->package.inputs[position];
        std::memcpy(instance->values[position].words, input.defaults, sizeof(input.defaults));
        if ((input.flags & GeneratorFormat::InputFlagFixed) == 0)
            instance->listed.push_back(uint32_t(position));
    }
    *out = instance;
    return GeneratorOk;
}

int32_t InputIdByIndex(GeneratorHandle handle, int32_t index, uint32_t* id)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorPackage::InputIdByIndex"))
        return fault;
    auto* instance = GeneratorCast<GeneratorInstanceObject>(handle, GeneratorObjectKind::Instance);
    if (instance == nullptr)
        return GeneratorInvalidHandle;
    if (id == nullptr)
        return GeneratorInvalidArgument;
    if (index < 0 || size_t(index) >= instance->listed.size())
        return GeneratorIndexOutOfRange;
    *id = instance->package.inputs[instance->listed[size_t(index)]].id;
    return GeneratorOk;
}

int32_t SetInput(GeneratorHandle handle, int32_t flags, int32_t inputIndex, int32_t valueType, const void* value,
                 int32_t)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorPackage::SetInput"))
        return fault;
    auto* instance = GeneratorCast<GeneratorInstanceObject>(handle, GeneratorObjectKind::Instance);
    if (instance == nullptr)
        return GeneratorInvalidHandle;
    if (inputIndex < 0 || size_t(inputIndex) >= instance->listed.size())
        return GeneratorIndexOutOfRange;
    const uint32_t position = instance->listed[size_t(inputIndex)];
    const GeneratorFormat::Input& input = instance->package.inputs[position];
    if ((flags & SetInputHint) != 0)
        return GeneratorOk;  // hints only steer scheduling, which this library does not do
    if (valueType < 0 || uint32_t(valueType) != input.valueType)
        return GeneratorTypeMismatch;
    if (value == nullptr)
        return GeneratorInvalidArgument;
    GeneratorInputValue& stored = instance->values[position];
    if (input.valueType == GeneratorFormat::ValueImage)
        stored.descriptor = static_cast<const uint8_t*>(value);
    else
        std::memcpy(stored.words, value, sizeof(stored.words));
    return GeneratorOk;
}

int32_t ComputeOutputs(GeneratorHandle handle, int32_t mode, const uint32_t* outputIds, int32_t count, int32_t)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorPackage::ComputeOutputs"))
        return fault;
    auto* instance = GeneratorCast<GeneratorInstanceObject>(handle, GeneratorObjectKind::Instance);
    if (instance == nullptr)
        return GeneratorInvalidHandle;
    if (count < 0 || (count > 0 && outputIds == nullptr))
        return GeneratorInvalidArgument;
    for (int32_t i = 0; i < count; ++i) {
        if (instance->package.FindOutput(outputIds[i]) == nullptr)
            return GeneratorUnknownId;
    }
    if ((mode & ComputeModeAdd) == 0)
        instance->requested.clear();
    for (int32_t i = 0; i < count; ++i) {
        bool present = false;
        for (const uint32_t id : instance->requested)
            present = present || id == outputIds[i];
        if (!present)
            instance->requested.push_back(outputIds[i]);
    }
    return GeneratorOk;
}

int32_t EndRun(GeneratorHandle handle)
{
    if (const int32_t fault = GeneratorCalls::Enter("GeneratorPackage::EndRun"))
        return fault;
    auto* instance = GeneratorCast<GeneratorInstanceObject>(handle, GeneratorObjectKind::Instance);
    if (instance == nullptr)
        return GeneratorInvalidHandle;
    instance->requested.clear();
    return GeneratorOk;
}

}  // namespace GeneratorPackage
