#pragma once
// ScriptAsset (persistent id 115, base TextAsset): the stored object that names one script
// class by assembly, namespace and class name, with its execution order and a content hash.
// Loaded, it resolves its class through the script core and holds the class's ScriptClassInfo;
// it resolves again after every assembly load and releases the info when it goes.
//
// Resolving calls the script runtime and changes the script core's class info registry, so it
// happens on the main thread only; a read on a loading thread resolves at its load completion.
//
// Stored form (class version 4), after the text asset's fields: the execution order (32-bit,
// meta 0x10), the content hash (16 one-byte fields, meta 0x10), the class name, the namespace,
// the assembly name and the flag byte (meta 1), then alignment. Data stored at version 1 or
// below named its assembly in an older field; the read by name converts it (UpgradeByName).
//
// The assembly name comes from data: it reaches the runtime only through
// ScriptCore::ClassFromAssembly, which refuses a name with a separator or "..".
//
// Main thread only, but for AfterRead.

#include <cstdint>
#include <string>

#include "core/containers/core_string.h"
#include "core/hash/hash128.h"
#include "core/transfer/value_transfers.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/text_asset.h"

class ScriptClassInfo;

// The content hash as a field of meta flag 0x10.
struct ScriptAssetHashValue : Hash128Value {
    static constexpr uint32_t MetaFlags = 0x10;
    template <class Builder>
    static void TransferFieldTree(Builder& builder, Hash128& hash, const char* name, uint32_t metaFlags)
    {
        Hash128Value::TransferFieldTree(builder, hash, name, metaFlags | MetaFlags);
    }
};

class ScriptAsset : public TextAsset {
public:
    static constexpr int32_t PersistentId = 115;
    static constexpr int32_t ClassVersion = 4;
    // The last version whose data named its assembly by an identifier of the older field.
    static constexpr int32_t LastIdentifierVersion = 1;

    static constexpr const char* ExecutionOrderFieldName = "executionOrder";
    static constexpr const char* HashFieldName = "contentHash";
    static constexpr const char* ClassNameFieldName = "className";
    static constexpr const char* NamespaceFieldName = "namespace";
    static constexpr const char* AssemblyNameFieldName = "assemblyName";
    static constexpr const char* FlagFieldName = "flags";
    static constexpr const char* OlderAssemblyFieldName = "assemblyIdentifier";
    static constexpr uint32_t ExecutionOrderMetaFlags = 0x10;
    static constexpr uint32_t FlagMetaFlags = 1;

    // The identifiers older data gave the two engine assemblies, and what they become.
    static constexpr const char* CoreAssemblyIdentifier = "EngineCoreIdentifier";
    static constexpr const char* SecondAssemblyIdentifier = "EngineEditIdentifier";
    static constexpr const char* SecondAssemblyName = "EngineEdit.dll";
    static constexpr const char* SecondAssemblyNamespace = "Engine.Edit";
    // Any other identifier names a user assembly: prefix, identifier, suffix.
    static constexpr const char* UserAssemblyPrefix = "Scripts-";
    static constexpr const char* UserAssemblySuffix = ".dll";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ScriptAsset(MemoryLabel label, CreateMode mode) : TextAsset(label, mode) {}
    ~ScriptAsset() override;

    // A new asset of the class, made at run time (label 50) and resolved; null when no object
    // could be made.
    static ScriptAsset* CreateForClass(ScriptClassPtr klass);

    // ---- The class -----------------------------------------------------------------------
    // The class of the class info; null without one.
    ScriptClassPtr Class() const;
    // The class info's status; -1 without one.
    int32_t ClassStatus() const;
    ScriptClassInfo* ClassInfo() const { return classInfo; }
    // (Re)binds the class info of the named class; a class that cannot be found still gives
    // one (status -7), unreported.
    void ResolveClass();
    void ReleaseClassInfo();
    // Names the class; the name empty, flag and hash zero; listed with the script core.
    void SetFromClass(ScriptClassPtr klass);

    virtual const CoreString& ClassName() const { return className; }
    const CoreString& Namespace() const { return nameSpace; }
    const CoreString& AssemblyName() const { return assemblyName; }
    // The class name, after "namespace." when there is a namespace.
    CoreString FullClassName() const;
    int32_t ExecutionOrder() const { return executionOrder; }
    const Hash128& ContentHash() const { return contentHash; }
    uint8_t Flag() const { return flag; }

    void SetClassName(const char* text) { className.assign(text != nullptr ? text : ""); }
    void SetNamespace(const char* text) { nameSpace.assign(text != nullptr ? text : ""); }
    void SetAssemblyName(const char* text) { assemblyName.assign(text != nullptr ? text : ""); }
    void SetExecutionOrder(int32_t order) { executionOrder = order; }
    void SetContentHash(const Hash128& hash) { contentHash = hash; }
    void SetFlag(uint8_t value) { flag = value; }

    // ---- Object operations ---------------------------------------------------------------
    // Resolves unless the mode has Bit2, whose read resolved in AfterRead; a read that could
    // not resolve there (off the main thread) resolves here whatever the mode.
    void OnLoaded(LoadMode mode) override;
    // Resolves on the main thread. A loading thread neither calls the script runtime nor
    // touches the script core's registry: it leaves the binding to the load completion.
    void AfterRead() override;
    void Reset() override;
    void WillDestroy() override;

    // ---- Stored fields -------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        TextAsset::Fields(visitor);
        visitor.Int32(ExecutionOrderFieldName, executionOrder, ExecutionOrderMetaFlags);
        visitor.Value(HashFieldName, contentHash, FieldList::ValueForm<ScriptAssetHashValue>{});
        visitor.String(ClassNameFieldName, className);
        visitor.String(NamespaceFieldName, nameSpace);
        visitor.String(AssemblyNameFieldName, assemblyName);
        visitor.UInt8(FlagFieldName, flag, FlagMetaFlags);
        visitor.Align();
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(LastIdentifierVersion))
            return;
        CoreString identifier;
        if (visitor.String(OlderAssemblyFieldName, identifier))
            ConvertAssemblyIdentifier(identifier);
    }
    // What an older identifier of the assembly means today.
    void ConvertAssemblyIdentifier(const CoreString& identifier);

private:
    int32_t executionOrder = 0;
    Hash128 contentHash{};
    ScriptClassInfo* classInfo = nullptr;  // one reference held while set
    CoreString className;
    CoreString nameSpace;
    CoreString assemblyName;
    uint8_t flag = 0;
    bool resolveAtLoadCompletion = false;
};

namespace ScriptClass {
// "[assembly] namespace::Outer/Inner": the class's assembly name, namespace and nested path.
std::string IdentityText(ScriptClassPtr klass);
}  // namespace ScriptClass
