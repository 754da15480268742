// Fuzz target of the generator package's readers: the generator library's package parser over
// the data, the generator archive's stored form in the native, byte-swapped and by-name reads,
// and then what a batch link does with the archive's package: the package added twice (its
// ids collide), a channel output declared for every output and selected, the link, an
// instance opened from the linked bytes, every input listed, and a run of every declared
// output with no workers.
//
// Input: one byte of options (object_read_fuzz.h: the read context), then the archive's data.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/generated/generator_archive.h"
#include "platform/generator/generator_library.h"
#include "platform/generator/generator_package_format.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
// Runs are skipped for packages whose outputs would take long to compute: the fuzzer looks for
// faults, not for large images.
constexpr uint64_t MaximumRunPixels = 1 << 16;

FieldTree& StoredTree()
{
    static FieldTree* tree = [] {
        GraphicsClassesStartup::StartOnce();
        static FieldTree stored(LabelTempThread);
        NativeObject* archive =
            ProduceObject(&GeneratorArchive::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*archive, stored, 0);
        NativeObject::Destroy(archive);
        return &stored;
    }();
    return *tree;
}

void LinkAndRun(const uint8_t* bytes, size_t size)
{
    GeneratorFormat::Package package;
    if (GeneratorFormat::Parse(bytes, size, package) != GeneratorFormat::ParseOk)
        return;
    GeneratorHandle linkerContext = nullptr;
    GeneratorHandle linker = nullptr;
    if (LinkerContext::Create(&linkerContext, LinkerVersionMajor, LinkerVersionMinor) != GeneratorOk)
        __builtin_trap();
    if (Linker::Create(&linker, linkerContext) != GeneratorOk)
        __builtin_trap();
    // A package the parser took must link, twice.
    if (Linker::AddPackage(linker, bytes, size) != GeneratorOk)
        __builtin_trap();
    const bool twice = package.inputs.size() * 2 <= GeneratorFormat::MaximumInputs &&
                       package.outputs.size() * 3 <= GeneratorFormat::MaximumOutputs;
    if (twice && Linker::AddPackage(linker, bytes, size) != GeneratorOk)
        __builtin_trap();
    Linker::SetOption(linker, 2, 0);
    std::vector<uint32_t> declared;
    uint64_t pixels = 0;
    for (const GeneratorFormat::Output& output : package.outputs) {
        if (output.formula == GeneratorFormat::Formula::Channels)
            continue;
        GeneratorChannelMap channelMap;
        for (uint32_t c = 0; c < 4; ++c)
            channelMap.channels[c] = {output.id, 3 - c, 1.0f, 0.0f};
        channelMap.remap = int32_t(output.option & 1);
        uint32_t id = 0;
        if (Linker::DeclareOutput(linker, &id, 0, 0, 2, &channelMap) != GeneratorOk)
            continue;
        Linker::SetOption(linker, 1, id);
        declared.push_back(id);
        pixels += uint64_t(output.width) * output.height;
    }
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    if (Linker::Link(linker, &linked, &linkedSize) != GeneratorOk)
        __builtin_trap();
    GeneratorHandle context = nullptr;
    GeneratorHandle instance = nullptr;
    GeneratorContext::Create(&context, nullptr, GeneratorContextVersion, 0);
    // What the linker writes, the parser reads.
    if (GeneratorPackage::Open(&instance, context, linked, linkedSize, 0) != GeneratorOk)
        __builtin_trap();
    Linker::Destroy(linker);
    LinkerContext::Destroy(linkerContext);
    uint32_t id = 0;
    for (int32_t index = 0; GeneratorPackage::InputIdByIndex(instance, index, &id) == GeneratorOk; ++index) {
    }
    if (pixels <= MaximumRunPixels &&
        GeneratorPackage::ComputeOutputs(instance, 2, declared.data(), int32_t(declared.size()), 0) == GeneratorOk) {
        GeneratorContext::Run(instance, 0);
        GeneratorPackage::EndRun(instance);
    }
    GeneratorObject::Free(instance);
    GeneratorContext::Destroy(context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    FieldTree& tree = StoredTree();
    GeneratorFormat::Package parsed;
    GeneratorFormat::Parse(data + 1, size - 1, parsed);
    LinkAndRun(data + 1, size - 1);

    auto* archive = static_cast<GeneratorArchive*>(
        ProduceObject(&GeneratorArchive::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (archive == nullptr)
        __builtin_trap();
    ReadObjectFromFuzzInput(*archive, FuzzReadContextOf(data[0]), &tree, FuzzByNameDataSwapped(data[0]), data + 1,
                            size - 1);
    archive->OnLoaded(LoadMode::MadeByCode);
    const DynamicArray<uint8_t>& package = archive->Content()->Package();
    LinkAndRun(package.Data(), package.Size());
    NativeObject::Destroy(archive);
    return 0;
}
