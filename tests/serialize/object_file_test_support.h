#pragma once
// Test support of object files: the layout of tools/object_file_image.h with TwoFieldRecord
// as its default class, fixture classes whose transfer routines call the stream and by-name
// contexts directly, and a fixture that starts the object system with them registered. The fixture classes override the transfer entry points
// themselves, so they need no registered class transfers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/common_string_block.h"
#include "core/transfer/value_transfers.h"
#include "objects/native_object.h"
#include "objects/native_object_internal.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/object_file.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"
#include "tests/files/cache/block_cache_test_support.h"
#include "tests/objects/test_class_registration.h"
#include "tests/serialize/field_tree_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_startup.h"
#include "tools/object_file_image.h"

// ---- Fixture classes ----------------------------------------------------------------------------

// Two 32-bit members, first and second, in this order.
class TwoFieldRecord : public NativeObject {
public:
    static constexpr int32_t PersistentId = 310;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "TwoFieldRecord", PersistentId,
                       &ConstructObject<TwoFieldRecord>, 0, 0, int32_t(sizeof(TwoFieldRecord)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TwoFieldRecord(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}

    void TransferFieldTree(FieldTreeBuilder& builder) override
    {
        ++treeBuilds;
        builder.BeginField(CommonString::Root, "TwoFieldRecord", this, 0);
        TransferMemberTrees(builder);
        builder.EndField();
    }
    void TransferRead(StreamReadTransfer& context) override
    {
        ++streamReads;
        Int32Value::TransferRead(context, first);
        Int32Value::TransferRead(context, second);
    }
    void TransferReadSwapped(StreamReadTransfer& context) override
    {
        ++swappedReads;
        Int32Value::TransferReadSwapped(context, first);
        Int32Value::TransferReadSwapped(context, second);
    }
    void TransferByName(::TransferByName& context) override
    {
        ++nameReads;
        flagsSeen = context.Flags();
        ::TransferByName::ConversionFunction conversion = nullptr;
        context.FindField(CommonString::Root, "TwoFieldRecord", &conversion, true);
        TransferMembersByName(context);
        context.EndField();
    }
    void Reset() override
    {
        first = -1;
        second = -1;
    }
    virtual void TransferMemberTrees(FieldTreeBuilder& builder)
    {
        Int32Value::TransferFieldTree(builder, first, "first", 0);
        Int32Value::TransferFieldTree(builder, second, "second", 0);
    }
    virtual void TransferMembersByName(::TransferByName& context)
    {
        context.TransferInt32Field(first, "first");
        context.TransferInt32Field(second, "second");
    }

    static inline int treeBuilds = 0;
    int32_t first = -1;
    int32_t second = -1;
    int streamReads = 0;
    int swappedReads = 0;
    int nameReads = 0;
    uint32_t flagsSeen = 0;
};

// TwoFieldRecord after a member was added: a third member that defaults to 77.
class GrownTwoFieldRecord : public TwoFieldRecord {
public:
    GrownTwoFieldRecord(MemoryLabel label, CreateMode mode) : TwoFieldRecord(label, mode) {}
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "TwoFieldRecord", PersistentId,
                       &ConstructObject<GrownTwoFieldRecord>, 0, 0, int32_t(sizeof(GrownTwoFieldRecord)));
    }
    void TransferMemberTrees(FieldTreeBuilder& builder) override
    {
        TwoFieldRecord::TransferMemberTrees(builder);
        Int32Value::TransferFieldTree(builder, third, "third", 0);
    }
    void TransferMembersByName(::TransferByName& context) override
    {
        TwoFieldRecord::TransferMembersByName(context);
        context.TransferInt32Field(third, "third");
    }
    void Reset() override
    {
        TwoFieldRecord::Reset();
        third = 77;
    }
    int32_t third = 77;
};

// A TwoFieldRecord whose read by name goes on past its last member: it aligns the reader
// after the one-byte "flag" that follows "first", as a stream routine would.
class OverreadingPair : public TwoFieldRecord {
public:
    OverreadingPair(MemoryLabel label, CreateMode mode) : TwoFieldRecord(label, mode) {}
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "TwoFieldRecord", PersistentId,
                       &ConstructObject<OverreadingPair>, 0, 0, int32_t(sizeof(OverreadingPair)));
    }
    void TransferMembersByName(::TransferByName& context) override
    {
        context.TransferInt32Field(first, "first");
        OneByteMember::TransferByName(context, flag, "flag", TransferName::UnsignedByteType);
        context.reader.Align();
    }
    uint8_t flag = 0;
};

// A TwoFieldRecord that records the flags of the context it is read with.
class FlagRecordingPair : public TwoFieldRecord {
public:
    FlagRecordingPair(MemoryLabel label, CreateMode mode) : TwoFieldRecord(label, mode) {}
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "TwoFieldRecord", PersistentId,
                       &ConstructObject<FlagRecordingPair>, 0, 0, int32_t(sizeof(FlagRecordingPair)));
    }
    void TransferRead(StreamReadTransfer& context) override
    {
        flagsSeen = context.Flags();
        TwoFieldRecord::TransferRead(context);
    }
    void TransferReadSwapped(StreamReadTransfer& context) override
    {
        flagsSeen = context.Flags();
        TwoFieldRecord::TransferReadSwapped(context);
    }
};

// ---- Image builder ------------------------------------------------------------------------------

// The layout's records with TwoFieldRecord as the default class.
struct TypeSpec : ObjectFileType {
    TypeSpec() { classId = TwoFieldRecord::PersistentId; }
};

struct ObjectSpec : ObjectFileEntry {
    ObjectSpec() { classId = TwoFieldRecord::PersistentId; }
};

// An object file of TwoFieldRecord objects unless told otherwise: one type, whose tree is
// the record's current one.
class ObjectFileImage : public ObjectFileLayout {
public:
    ObjectFileImage(uint32_t version, bool bigEndian) : ObjectFileLayout(version, bigEndian) { types = {TypeSpec{}}; }

    std::vector<uint8_t> DefaultTree() const override { return PairTree(); }

    // A stored tree of fixed-size members under TwoFieldRecord's root, in this version's
    // form: the layout of the class when it had these members.
    struct StoredMember {
        const char* name;
        const char* type = TransferName::Int32Type;
        int32_t byteSize = 4;
    };
    std::vector<uint8_t> StoredTree(const std::vector<StoredMember>& members) const
    {
        FieldTree tree(Label75);
        FieldTreeBuilder builder(tree, 0, nullptr, 0);
        builder.BeginField(CommonString::Root, "TwoFieldRecord", nullptr, 0);
        for (const StoredMember& member : members) {
            builder.BeginField(member.name, member.type, nullptr, 0);
            builder.SetByteSize(member.byteSize);
            builder.EndField();
        }
        builder.EndField();
        return Blob(tree);
    }
    // The same of 32-bit members.
    std::vector<uint8_t> Int32Tree(const std::vector<const char*>& names) const
    {
        std::vector<StoredMember> members;
        for (const char* name : names)
            members.push_back(StoredMember{name});
        return StoredTree(members);
    }
    // TwoFieldRecord's current tree.
    std::vector<uint8_t> PairTree() const
    {
        FieldTree tree(Label75);
        TwoFieldRecord record(Label68, CreateMode::NoLock);
        FieldTree::BuildForObject(record, tree, 0);
        return Blob(tree);
    }
    // Object data of 32-bit values in the file's byte order; size as the values take.
    void AddInt32s(int64_t localId, const std::vector<int32_t>& values)
    {
        ObjectSpec object;
        object.localId = localId;
        object.start = uint32_t(data.size());
        object.size = uint32_t(4 * values.size());
        ByteImage bytes(bigEndian);
        for (int32_t value : values)
            bytes.U32(uint32_t(value));
        data.insert(data.end(), bytes.bytes.begin(), bytes.bytes.end());
        objects.push_back(object);
    }
    // Object data holding (first, second) pairs.
    void AddPair(int64_t localId, int32_t first, int32_t second) { AddInt32s(localId, {first, second}); }
};

// ---- Fixture ------------------------------------------------------------------------------------

// The object system started with TwoFieldRecord (or a variant) registered under its id.
class ObjectFileTest : public ::testing::Test {
protected:
    void SetUp() override { Start(&TwoFieldRecord::RegisterClass); }
    void TearDown() override
    {
        for (NativeObject* object : made)
            NativeObject::DestroyWithoutStore(object);
        if (file != nullptr)
            file->Release();
        startup.Stop();
    }
    // The record class alone under NativeObject, numbered.
    void Start(void (*registerClass)())
    {
        EngineTestStartupOptions options;
        options.coreClasses = false;
        options.registerClasses = registerClass;
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
    }
    // A fresh object file over the bytes; the result of the open.
    int32_t OpenImage(std::vector<uint8_t> bytes, uint32_t flags = 0, uint32_t start = 0, int64_t length = -1)
    {
        if (file != nullptr)
            file->Release();
        store = std::make_unique<MemoryReadProvider>(std::move(bytes));
        file = ObjectFile::Create();
        return file->OpenOver(*store, flags, start, length);
    }
    TwoFieldRecord& MakePair()
    {
        NativeObject* object = ProduceObject(&TwoFieldRecord::typeRecord, 0, Label68, CreateMode::Normal);
        made.push_back(object);
        return static_cast<TwoFieldRecord&>(*object);
    }

    EngineTestStartup startup;
    std::unique_ptr<MemoryReadProvider> store;
    ObjectFile* file = nullptr;
    std::vector<NativeObject*> made;
};
