#pragma once
// The object files of the build's data writers, written as the engine stores them: each object
// is produced under the id the object store gives its (file, local id), then written with the
// stream write in file form while the store's writing file is its file, so references come out
// as (file index, local id), the file's own objects at index 0 and those of other files through
// its external list.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/cache/memory_block_stream.h"
#include "files/file_system.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "objects/transform/transform.h"
#include "scripting/behaviour.h"
#include "scripting/script_asset.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/object_store.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_flags.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_program_archive.h"
#include "tools/compiled_program_writer.h"
#include "tools/object_file_image.h"

struct SampleObject {
    NativeObject* object;
    int64_t localId;
    // A behaviour's script fields, stored after its native part: their bytes, and their part
    // of the behaviour's field tree. Empty for other objects.
    std::function<void(StreamWriteTransfer&)> writeScriptFields;
    std::function<void(FieldTreeBuilder&)> scriptFieldTree;
    // Bytes that stand for the object's own write (a shader with its program archive).
    std::vector<uint8_t> storedBytes;
};

class SampleFile {
public:
    static constexpr uint32_t FileVersion = 17;

    // name: the file's store path; outputPath: where it goes inside the output folder (the
    // store path when null).
    explicit SampleFile(const char* name, const char* outputPath = nullptr)
        : name(name), outputPath(outputPath != nullptr ? outputPath : name)
    {
    }

    NativeObject* Make(const TypeRecord& record, int64_t localId)
    {
        const int32_t instanceId = ObjectStore::Get()->InstanceIdOf(name, localId);
        NativeObject* object = ProduceObject(&record, instanceId, LabelCoreRecords, CreateMode::Normal);
        object->Reset();
        objects.push_back(SampleObject{object, localId});
        return object;
    }

    // The global manager of a slot, of the class the slot takes, at local id slot + 1; null, with
    // the slot named on the standard error, when no class is registered for it.
    NativeObject* MakeManager(int32_t slot)
    {
        const TypeRecord* record = GlobalManagerTable::Get().slotTypes[slot];
        if (record == nullptr) {
            std::fprintf(stderr, "sample writer: no class is registered for global manager slot %d\n", slot);
            return nullptr;
        }
        return Make(*record, slot + 1);
    }

    // The behaviour made last stores these script fields after its own: a value with a Fields
    // visitor in the layout of the script class's own fields, since no script runtime runs here
    // to write them from an instance.
    template <class ScriptFields>
    void StoreScriptFields(const ScriptFields& fields)
    {
        SampleObject& entry = objects.back();
        entry.writeScriptFields = [values = ScriptFields(fields)](StreamWriteTransfer& transfer) mutable {
            FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, values, transfer);
        };
        entry.scriptFieldTree = [values = ScriptFields(fields)](FieldTreeBuilder& builder) mutable {
            FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, values, builder);
        };
    }

    // The objects made so far, in the order made.
    std::vector<NativeObject*> Objects() const
    {
        std::vector<NativeObject*> made;
        for (const SampleObject& entry : objects)
            made.push_back(entry.object);
        return made;
    }

    // Objects of this file refer to objects of the file at the store path through its entry
    // in the file's external list, in the order added.
    void AddExternal(const char* path) { externals.push_back(path); }

    // A shader of the description whose stored form carries the program data under the OpenGL
    // platform's code: what the engine writes up to the description, then the archive. It stores
    // no dependencies; unresolved, the engine finds the shaders its description names by their
    // names when it prepares it.
    Shader* MakeStoredShader(int64_t localId, const char* name, ShaderDescription description,
                             const std::vector<uint8_t>& programData, bool& written, bool dependenciesResolved = true)
    {
        Shader* shader = static_cast<Shader*>(Make(Shader::typeRecord, localId));
        shader->SetName(name);
        shader->EditDescription() = std::move(description);
        std::vector<uint8_t> bytes = StreamBytes([&](StreamWriteTransfer& transfer) { shader->TransferWrite(transfer); },
                                                 written);
        if (bytes.size() < StoredShaderEmptyTailSize) {
            written = false;
            return shader;
        }
        bytes.resize(bytes.size() - StoredShaderEmptyTailSize);
        objects.back().storedBytes =
            WriteStoredShader(bytes, {{OpenGLShaderPlatformCode, programData}}, dependenciesResolved ? 1 : 0);
        return shader;
    }

    bool Write(const std::string& folder)
    {
        ObjectStore* store = ObjectStore::Get();
        ObjectFileLayout layout(FileVersion, false);
        // References within the file come out as file index 0, those to the external at
        // position k of the list as k + 1.
        const int32_t fileIndex = store->FileIndexForPath(name, true);
        int64_t highestLocalId = 0;
        for (const SampleObject& entry : objects)
            highestLocalId = std::max(highestLocalId, entry.localId);
        std::vector<int32_t> externalIndices;
        for (const std::string& path : externals) {
            externalIndices.push_back(store->FileIndexForPath(path, true));
            layout.externals.push_back(ExternalSpec{path});
        }
        store->Files().RegisterFileReferences(fileIndex, highestLocalId, externalIndices.data(),
                                              uint32_t(externalIndices.size()));
        store->SetWritingFileIndex(fileIndex);
        bool written = true;
        for (const SampleObject& entry : objects) {
            NativeObject& object = *entry.object;
            const int16_t scriptIndex = ScriptIndexOf(layout, object);
            std::vector<uint8_t> bytes =
                !entry.storedBytes.empty()
                    ? entry.storedBytes
                    : StreamBytes([&](StreamWriteTransfer& transfer) { object.TransferWrite(transfer); }, written);
            if (entry.writeScriptFields) {
                const std::vector<uint8_t> scriptBytes = StreamBytes(entry.writeScriptFields, written);
                bytes.insert(bytes.end(), scriptBytes.begin(), scriptBytes.end());
            }
            layout.AddObject(entry.localId, TypeIndexOf(layout, entry, scriptIndex),
                             std::move(bytes));
        }
        store->SetWritingFileIndex(-1);
        const std::vector<uint8_t> file = layout.Build();
        const std::string path = folder + "/" + outputPath;
        if (!written || !FileSystem::WriteAllBytes(file.data(), file.size(), path.c_str())) {
            std::fprintf(stderr, "sample writer: could not write %s\n", path.c_str());
            return false;
        }
        return true;
    }

private:
    // A behaviour's type names its script asset through the file's script references, so
    // that the store binds the behaviour to its script before reading it. -1 for other
    // objects and for a behaviour whose asset is not in this file.
    int16_t ScriptIndexOf(ObjectFileLayout& layout, NativeObject& object) const
    {
        const Behaviour* behaviour = Behaviour::Cast(&object);
        if (behaviour == nullptr)
            return -1;
        const int32_t scriptId = behaviour->ScriptReference().instanceId;
        for (const SampleObject& entry : objects) {
            if (scriptId == 0 || entry.object->GetInstanceId() != scriptId)
                continue;
            for (size_t index = 0; index < layout.scriptReferences.size(); ++index)
                if (layout.scriptReferences[index].localId == entry.localId)
                    return int16_t(index);
            layout.scriptReferences.push_back(ScriptReference{0, entry.localId});
            return int16_t(layout.scriptReferences.size() - 1);
        }
        return -1;
    }

    static uint32_t TypeIndexOf(ObjectFileLayout& layout, const SampleObject& entry, int16_t scriptIndex)
    {
        NativeObject& object = *entry.object;
        const int32_t classId = object.GetTypeRecord()->persistentId;
        for (uint32_t index = 0; index < layout.types.size(); ++index)
            if (layout.types[index].classId == classId && layout.types[index].scriptIndex == scriptIndex)
                return index;
        ObjectFileType type;
        type.classId = classId;
        type.scriptIndex = scriptIndex;
        FieldTree tree(Label75);
        if (entry.scriptFieldTree)
            BuildBehaviourTree(*Behaviour::Cast(&object), entry.scriptFieldTree, tree);
        else
            FieldTree::BuildForObject(object, tree, 0);
        type.tree = layout.Blob(tree);
        layout.types.push_back(type);
        return uint32_t(layout.types.size() - 1);
    }

    // The tree of a behaviour whose script's fields are these: the behaviour's own node and
    // fields, as its field-tree routine gives them, then the script's.
    static void BuildBehaviourTree(Behaviour& behaviour, const std::function<void(FieldTreeBuilder&)>& scriptFieldTree,
                                   FieldTree& tree)
    {
        tree.Reset();
        FieldTreeBuilder builder(tree, 0, &behaviour, sizeof(Behaviour));
        builder.BeginField(CommonString::Root, Behaviour::ClassName, &behaviour, 0);
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, behaviour, builder);
        scriptFieldTree(builder);
        builder.EndField();
    }

    template <class Transfer>
    static std::vector<uint8_t> StreamBytes(const Transfer& transferWrite, bool& written)
    {
        MemoryBlockStream stream(LabelTempThread);
        StreamWriteTransfer transfer(uint32_t(TransferFlags::FileReferences), 0,
                                     StreamWriteTransfer::EngineFirstWriterWord,
                                     StreamWriteTransfer::EngineSecondWriterWord);
        transfer.writer.Init(&stream);
        transferWrite(transfer);
        written = transfer.writer.Complete() && written;
        std::vector<uint8_t> bytes(stream.GetLength());
        for (uint32_t offset = 0; offset < bytes.size(); offset += MemoryBlockStream::BlockSize) {
            const uint32_t count = std::min<uint32_t>(MemoryBlockStream::BlockSize, uint32_t(bytes.size()) - offset);
            std::memcpy(bytes.data() + offset, stream.Blocks()[offset / MemoryBlockStream::BlockSize], count);
        }
        return bytes;
    }

    const char* name;
    const char* outputPath;
    std::vector<SampleObject> objects;
    std::vector<std::string> externals;
};

inline Entity* MakeEntityWithTransform(SampleFile& file, int64_t entityId, int64_t transformId)
{
    Entity* entity = static_cast<Entity*>(file.Make(Entity::typeRecord, entityId));
    Transform* transform = static_cast<Transform*>(file.Make(Transform::typeRecord, transformId));
    entity->AddComponentInternal(transform);
    return entity;
}

struct ScriptedClass {
    const char* assembly;
    const char* nameSpace;
    const char* name;
};

// The class's script asset and a behaviour of it on the entity. No script runtime runs here:
// the behaviour's reference is stored without binding the class.
inline void AddScriptedBehaviour(SampleFile& file, Entity& entity, int64_t assetId, int64_t behaviourId,
                          const ScriptedClass& scripted)
{
    ScriptAsset* script = static_cast<ScriptAsset*>(file.Make(ScriptAsset::typeRecord, assetId));
    script->SetName(scripted.name);
    script->SetClassName(scripted.name);
    script->SetNamespace(scripted.nameSpace);
    script->SetAssemblyName(scripted.assembly);
    // Stored active, so that the behaviour runs once its entity is loaded.
    entity.Activate();
    Behaviour* behaviour = static_cast<Behaviour*>(file.Make(Behaviour::typeRecord, behaviourId));
    behaviour->SetScriptReference(ObjectRef{script->GetInstanceId()});
    entity.AddComponentInternal(behaviour);
}
