// The linker: packages concatenated with colliding ids renumbered, link-time inputs fixed,
// outputs declared from the channels of others, and the linked package written.

#include <algorithm>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "platform/generator/generator_library.h"
#include "platform/generator/generator_objects.h"

namespace {

// Ids go up from a start, wrapping past the top and never 0; an id is free when no list holds
// it. Packages hold at most MaximumInputs or MaximumOutputs ids, so a free one is near.
template <class Used>
uint32_t NextFreeId(uint32_t from, Used&& used)
{
    uint32_t id = from;
    while (id == 0 || used(id))
        ++id;
    return id;
}

uint32_t Renamed(const GeneratorVector<std::pair<uint32_t, uint32_t>>& names, uint32_t id)
{
    for (const auto& [from, to] : names) {
        if (from == id)
            return to;
    }
    return id;
}

uint32_t HighestOutputId(const GeneratorFormat::Package& package)
{
    uint32_t highest = 0;
    for (const GeneratorFormat::Output& output : package.outputs)
        highest = std::max(highest, output.id);
    return highest;
}

uint32_t HighestInputId(const GeneratorFormat::Package& package)
{
    uint32_t highest = 0;
    for (const GeneratorFormat::Input& input : package.inputs)
        highest = std::max(highest, input.id);
    return highest;
}

// A declared output is kept by a selective link when it, or an output it takes a channel from,
// was selected.
bool IsSelected(const GeneratorLinkerObject& linker, const GeneratorFormat::Output& output)
{
    auto selected = [&](uint32_t id) { return std::find(linker.selected.begin(), linker.selected.end(), id) != linker.selected.end(); };
    if (selected(output.id))
        return true;
    for (const GeneratorFormat::Channel& channel : output.channels) {
        if (selected(channel.sourceOutput))
            return true;
    }
    return false;
}

}  // namespace

namespace LinkerContext {

int32_t Create(GeneratorHandle* out, uint32_t versionMajor, uint32_t versionMinor)
{
    if (const int32_t fault = GeneratorCalls::Enter("LinkerContext::Create"))
        return fault;
    if (out == nullptr)
        return GeneratorInvalidArgument;
    *out = nullptr;
    if (versionMajor != LinkerVersionMajor || versionMinor != LinkerVersionMinor)
        return GeneratorVersionMismatch;
    *out = NewLabelled<GeneratorLinkerContextObject>(Label77);
    return GeneratorOk;
}

int32_t SetCallback(GeneratorHandle handle, int32_t index, GeneratorCallback function)
{
    if (const int32_t fault = GeneratorCalls::Enter("LinkerContext::SetCallback"))
        return fault;
    auto* context = GeneratorCast<GeneratorLinkerContextObject>(handle, GeneratorObjectKind::LinkerContext);
    if (context == nullptr)
        return GeneratorInvalidHandle;
    if (index != GeneratorCallbacks::Renumber)
        return GeneratorIndexOutOfRange;
    context->renumber = reinterpret_cast<GeneratorCallbacks::RenumberFunction>(function);
    return GeneratorOk;
}

int32_t Destroy(GeneratorHandle handle)
{
    if (GeneratorCast<GeneratorLinkerContextObject>(handle, GeneratorObjectKind::LinkerContext) == nullptr)
        return GeneratorInvalidHandle;
    return GeneratorObject::Free(handle);
}

}  // namespace LinkerContext

namespace Linker {

int32_t Create(GeneratorHandle* out, GeneratorHandle handle)
{
    if (const int32_t fault = GeneratorCalls::Enter("Linker::Create"))
        return fault;
    if (out == nullptr)
        return GeneratorInvalidArgument;
    *out = nullptr;
    auto* context = GeneratorCast<GeneratorLinkerContextObject>(handle, GeneratorObjectKind::LinkerContext);
    if (context == nullptr)
        return GeneratorInvalidHandle;
    auto* linker = NewLabelled<GeneratorLinkerObject>(Label77);
    linker->context = context;
    *out = linker;
    return GeneratorOk;
}

int32_t AddPackage(GeneratorHandle handle, const uint8_t* bytes, size_t size)
{
    if (const int32_t fault = GeneratorCalls::Enter("Linker::AddPackage"))
        return fault;
    auto* linker = GeneratorCast<GeneratorLinkerObject>(handle, GeneratorObjectKind::Linker);
    if (linker == nullptr)
        return GeneratorInvalidHandle;
    GeneratorFormat::Package added;
    if (const int32_t result = GeneratorFormat::Parse(bytes, size, added); result != GeneratorFormat::ParseOk)
        return result;
    if (linker->linked.inputs.size() + added.inputs.size() > GeneratorFormat::MaximumInputs ||
        linker->linked.outputs.size() + added.outputs.size() > GeneratorFormat::MaximumOutputs)
        return GeneratorFormat::ParseTooMany;
    // Colliding ids take the next free ids above everything linked or added so far; the host
    // hears of every one, inputs as kind 1 and outputs as kind 0.
    GeneratorVector<std::pair<uint32_t, uint32_t>> inputNames;
    GeneratorVector<std::pair<uint32_t, uint32_t>> outputNames;
    auto taken = [](const GeneratorVector<std::pair<uint32_t, uint32_t>>& names, uint32_t id) {
        for (const auto& name : names) {
            if (name.second == id)
                return true;
        }
        return false;
    };
    uint32_t nextInput = std::max(HighestInputId(linker->linked), HighestInputId(added)) + 1;
    uint32_t nextOutput = std::max(HighestOutputId(linker->linked), HighestOutputId(added)) + 1;
    for (GeneratorFormat::Input& input : added.inputs) {
        if (linker->linked.FindInput(input.id) == nullptr)
            continue;
        nextInput = NextFreeId(nextInput, [&](uint32_t id) {
            return linker->linked.FindInput(id) != nullptr || added.FindInput(id) != nullptr || taken(inputNames, id);
        });
        inputNames.push_back({input.id, nextInput});
    }
    for (GeneratorFormat::Output& output : added.outputs) {
        if (linker->linked.FindOutput(output.id) == nullptr)
            continue;
        nextOutput = NextFreeId(nextOutput, [&](uint32_t id) {
            return linker->linked.FindOutput(id) != nullptr || added.FindOutput(id) != nullptr || taken(outputNames, id);
        });
        outputNames.push_back({output.id, nextOutput});
    }
    for (GeneratorFormat::Input& input : added.inputs)
        input.id = Renamed(inputNames, input.id);
    for (GeneratorFormat::Output& output : added.outputs) {
        output.id = Renamed(outputNames, output.id);
        if (output.formula == GeneratorFormat::Formula::Channels) {
            for (GeneratorFormat::Channel& channel : output.channels)
                channel.sourceOutput = Renamed(outputNames, channel.sourceOutput);
        } else {
            output.operandA = Renamed(inputNames, output.operandA);
            output.operandB = Renamed(inputNames, output.operandB);
        }
    }
    linker->linked.inputs.insert(linker->linked.inputs.end(), added.inputs.begin(), added.inputs.end());
    linker->linked.outputs.insert(linker->linked.outputs.end(), added.outputs.begin(), added.outputs.end());
    if (linker->context->renumber != nullptr) {
        for (const auto& [from, to] : inputNames)
            linker->context->renumber(nullptr, 1, from, to);
        for (const auto& [from, to] : outputNames)
            linker->context->renumber(nullptr, 0, from, to);
    }
    return GeneratorOk;
}

int32_t SetIntegerInput(GeneratorHandle handle, uint32_t inputId, int32_t x, int32_t y, int32_t z, int32_t w)
{
    if (const int32_t fault = GeneratorCalls::Enter("Linker::SetIntegerInput"))
        return fault;
    auto* linker = GeneratorCast<GeneratorLinkerObject>(handle, GeneratorObjectKind::Linker);
    if (linker == nullptr)
        return GeneratorInvalidHandle;
    for (GeneratorFormat::Input& input : linker->linked.inputs) {
        if (input.id != inputId)
            continue;
        if (!GeneratorFormat::IsIntegerType(input.valueType))
            return GeneratorTypeMismatch;
        const int32_t values[4] = {x, y, z, w};
        std::memcpy(input.defaults, values, sizeof(values));
        input.flags |= GeneratorFormat::InputFlagFixed;
        return GeneratorOk;
    }
    return GeneratorUnknownId;
}

int32_t DeclareOutput(GeneratorHandle handle, uint32_t* newId, int32_t formatCode, int32_t option, int32_t,
                      const GeneratorChannelMap* channelMap)
{
    if (const int32_t fault = GeneratorCalls::Enter("Linker::DeclareOutput"))
        return fault;
    auto* linker = GeneratorCast<GeneratorLinkerObject>(handle, GeneratorObjectKind::Linker);
    if (linker == nullptr)
        return GeneratorInvalidHandle;
    if (newId == nullptr || channelMap == nullptr)
        return GeneratorInvalidArgument;
    if (formatCode != GeneratorFormat::FormatRGBA8)
        return GeneratorUnsupportedFormat;
    if (linker->linked.outputs.size() >= GeneratorFormat::MaximumOutputs)
        return GeneratorFormat::ParseTooMany;
    GeneratorFormat::Output declared;
    declared.formula = GeneratorFormat::Formula::Channels;
    declared.format = uint8_t(formatCode);
    declared.option = uint16_t(option);
    declared.remap = channelMap->remap != 0 ? 1 : 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const GeneratorChannelMap::Record& record = channelMap->channels[c];
        const GeneratorFormat::Output* source = linker->linked.FindOutput(record.sourceOutput);
        if (source == nullptr || source->formula == GeneratorFormat::Formula::Channels)
            return GeneratorUnknownId;
        if (record.sourceChannel > 3)
            return GeneratorInvalidArgument;
        declared.channels[c] = GeneratorFormat::Channel{record.sourceOutput, record.sourceChannel, record.from, record.to};
        if (c == 0) {
            declared.width = source->width;
            declared.height = source->height;
        }
    }
    declared.id = NextFreeId(HighestOutputId(linker->linked) + 1,
                             [&](uint32_t id) { return linker->linked.FindOutput(id) != nullptr; });
    linker->linked.outputs.push_back(declared);
    linker->declared.push_back(declared.id);
    *newId = declared.id;
    return GeneratorOk;
}

int32_t SetOption(GeneratorHandle handle, int32_t kind, uint32_t value)
{
    if (const int32_t fault = GeneratorCalls::Enter("Linker::SetOption"))
        return fault;
    auto* linker = GeneratorCast<GeneratorLinkerObject>(handle, GeneratorObjectKind::Linker);
    if (linker == nullptr)
        return GeneratorInvalidHandle;
    if (kind == 2 && value == 0) {
        linker->keepSelectedOnly = true;
        return GeneratorOk;
    }
    if (kind == 1) {
        if (linker->linked.FindOutput(value) == nullptr)
            return GeneratorUnknownId;
        if (std::find(linker->selected.begin(), linker->selected.end(), value) == linker->selected.end())
            linker->selected.push_back(value);
        return GeneratorOk;
    }
    return GeneratorInvalidArgument;
}

int32_t Link(GeneratorHandle handle, const uint8_t** bytes, size_t* size)
{
    if (const int32_t fault = GeneratorCalls::Enter("Linker::Link"))
        return fault;
    auto* linker = GeneratorCast<GeneratorLinkerObject>(handle, GeneratorObjectKind::Linker);
    if (linker == nullptr)
        return GeneratorInvalidHandle;
    if (bytes == nullptr || size == nullptr)
        return GeneratorInvalidArgument;
    GeneratorFormat::Package written;
    written.inputs = linker->linked.inputs;
    for (const GeneratorFormat::Output& output : linker->linked.outputs) {
        const bool declared = std::find(linker->declared.begin(), linker->declared.end(), output.id) != linker->declared.end();
        if (declared && linker->keepSelectedOnly && !IsSelected(*linker, output))
            continue;
        written.outputs.push_back(output);
    }
    linker->bytes = GeneratorFormat::Write(written);
    *bytes = linker->bytes.data();
    *size = linker->bytes.size();
    return GeneratorOk;
}

int32_t Destroy(GeneratorHandle handle)
{
    if (GeneratorCast<GeneratorLinkerObject>(handle, GeneratorObjectKind::Linker) == nullptr)
        return GeneratorInvalidHandle;
    return GeneratorObject::Free(handle);
}

}  // namespace Linker
