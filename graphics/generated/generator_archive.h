#pragma once
// GeneratorArchive (persistent id 184, base NamedObject): the asset holding a generator
// package, the bytes the generator library builds the generators of its materials from. The
// bytes live in a reference-counted GeneratorArchiveContent that the materials of the archive
// share; the content also keeps named data blocks (the link cache of the batch link) and the
// bookkeeping of one batch link.
//
// Stored form, after the name, in every transfer context: the package as a byte array (u32
// count, the bytes, never swapped), aligned to 4. The byte array's count is checked against
// the bytes that remain by the transfer contexts before anything is allocated.
//
// Threads: the archive is read and loaded on the loading and main threads. The content's count
// changes atomically on any thread; its blocks and batch bookkeeping belong to the job
// manager's thread while a batch link runs, and to the main thread otherwise.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "core/containers/dynamic_array.h"
#include "core/memory/ref_counted_object.h"
#include "core/memory/stl_allocator.h"
#include "objects/named_object.h"

class GeneratorArchiveContent : public RefCountedObject {
public:
    explicit GeneratorArchiveContent(MemoryLabel label);
    ~GeneratorArchiveContent() override;

    // Stores a copy of size bytes under name. False, with a warning, when the name is taken
    // (the first block stays) or memory runs out.
    bool AddBlock(const std::string& name, const uint8_t* bytes, size_t size);
    // The block stored under exactly name; null when there is none.
    const uint8_t* FindBlock(const std::string& name) const;
    size_t BlockSize(const std::string& name) const;
    bool HasBlock(const std::string& name) const { return blocks.count(name) == 1; }

    const DynamicArray<uint8_t>& Package() const { return package; }
    DynamicArray<uint8_t>& Package() { return package; }
    uint32_t OwnerId() const { return ownerId; }
    void SetOwnerId(uint32_t id) { ownerId = id; }

    // Batch bookkeeping of the batch link: whether the package was added to the current batch,
    // and how often each generator name was linked in it.
    bool added = false;
    std::multimap<std::string, uint8_t, std::less<>, StlAllocator<std::pair<const std::string, uint8_t>, Label77>>
        linkedNames;
    size_t LinkedNameCount(const std::string& name) const { return linkedNames.count(name); }
    void ResetBatch()
    {
        added = false;
        linkedNames.clear();
    }

private:
    struct Block {
        uint8_t* bytes = nullptr;
        size_t size = 0;
    };
    std::map<std::string, Block, std::less<>, StlAllocator<std::pair<const std::string, Block>, Label77>> blocks;
    uint32_t ownerId = 0;
    DynamicArray<uint8_t> package{Label68};
};

class GeneratorArchive : public NamedObject {
public:
    static constexpr int32_t PersistentId = 184;
    static constexpr const char* PackageFieldName = "package";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    GeneratorArchive(MemoryLabel label, CreateMode mode);
    ~GeneratorArchive() override;

    // The content, shared: a holder that keeps it past the archive retains it.
    GeneratorArchiveContent* Content() const { return content; }
    void SetPackage(const uint8_t* bytes, size_t size);

    void OnLoaded(LoadMode mode) override;

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.ByteArray(PackageFieldName, content->Package(), "the generator package");
        visitor.Align();
    }

private:
    GeneratorArchiveContent* content = nullptr;
};
