/*
 * Keeps a generator package and named data blocks in one reference-counted content object, which
 * the archive creates and other holders can share. The archive gives up only its own reference
 * when it is destroyed, so package and blocks last until the final holder releases the content.
 * Block bytes are private copies, and loading passes the archive's instance id down for use in
 * block warnings.
 */
#include "graphics/generated/generator_archive.h"

#include <cstring>

#include "core/log/report.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

GeneratorArchiveContent::GeneratorArchiveContent(MemoryLabel label) : RefCountedObject(label) {}

GeneratorArchiveContent::~GeneratorArchiveContent()
{
    for (auto& [name, block] : blocks)
        MemFree(block.bytes, Label77);
}

bool GeneratorArchiveContent::AddBlock(const std::string& name, const uint8_t* bytes, size_t size)
{
    if (blocks.count(name) != 0) {
        const std::string message = "A generator archive block named \"" + name + "\" exists already";
        ReportAt(message.c_str(), ReportMode::Warning, int32_t(ownerId));
        return false;
    }
    // An empty block still gets one byte, so FindBlock returns null only for a name that was not
    // stored. The option lets a failed allocation come back as null, which the next check turns
    // into a warning.
    auto* copy = static_cast<uint8_t*>(MemAlloc(size != 0 ? size : 1, 32, Label77, AllocOptionAllowFailure));
    if (copy == nullptr) {
        const std::string message = "No memory for the generator archive block \"" + name + "\"";
        ReportAt(message.c_str(), ReportMode::Warning, int32_t(ownerId));
        return false;
    }
    if (size != 0)
        std::memcpy(copy, bytes, size);
    blocks.emplace(name, Block{copy, size});
    return true;
}

const uint8_t* GeneratorArchiveContent::FindBlock(const std::string& name) const
{
    const auto found = blocks.find(name);
    return found != blocks.end() ? found->second.bytes : nullptr;
}

size_t GeneratorArchiveContent::BlockSize(const std::string& name) const
{
    // An absent name and an empty block both give 0; HasBlock tells them apart.
    const auto found = blocks.find(name);
    return found != blocks.end() ? found->second.size : 0;
}

void GeneratorArchive::RegisterClass() { RegisterNativeClass<GeneratorArchive, NamedObject>("GeneratorArchive"); }

void GeneratorArchive::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<GeneratorArchive>::routines);
}

GeneratorArchive::GeneratorArchive(MemoryLabel label, CreateMode mode)
    : NamedObject(label, mode), content(CreateRefCounted<GeneratorArchiveContent>(Label77))
{
}

GeneratorArchive::~GeneratorArchive()
{
    if (content != nullptr)
        content->Release();
}

void GeneratorArchive::SetPackage(const uint8_t* bytes, size_t size)
{
    // The content is changed in place, so holders that share it see the new package.
    DynamicArray<uint8_t>& package = content->Package();
    if (!package.Resize(uint32_t(size)))
        return;
    if (size != 0)
        std::memcpy(package.Data(), bytes, size);
}

void GeneratorArchive::OnLoaded(LoadMode mode)
{
    NamedObject::OnLoaded(mode);
    content->SetOwnerId(uint32_t(GetInstanceId()));
}
