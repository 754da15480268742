#pragma once
// ShaderVariantList (persistent id 200, base NamedObject): chosen program variants per shader,
// each a pass type and a keyword set, so that their device programs can be made before the first
// draw needs them. Each shader's variants are kept sorted (pass type, then the keyword words from
// word 7 down to word 0 as unsigned numbers) and without duplicates.
//
// Stored as an array of pairs: the shader reference, then a record holding the variants, each
// its keyword names joined by single spaces and its pass type. A read empties the list first;
// of two pairs naming one shader the first stays. Main thread.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/transfer/field_list.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"

class Shader;
class ShaderPassRuntime;
class ShaderRuntime;

struct ShaderVariant {
    ShaderKeywordSet keywords;
    int32_t passType = 0;
    bool operator==(const ShaderVariant&) const = default;
};
// The order of the variants of one shader.
bool ShaderVariantLess(const ShaderVariant& a, const ShaderVariant& b);

// The keyword set of the names, each trimmed of spaces and tabs at both ends; names empty after
// trimming are skipped, unknown ones are registered in the keyword table.
ShaderKeywordSet KeywordSetFromNames(const std::vector<std::string>& names);
// The first pass of the pass type in the runtime's sub-shaders (those above the global maximum
// level of detail skipped), with its sub-shader's index; null (index -1) when none, and for a
// pass type past the last.
ShaderPassRuntime* FindPassByType(const ShaderRuntime& runtime, int32_t passType, int32_t* outSubShaderIndex);

struct StoredShaderVariant {
    static constexpr const char* TypeName = "ShaderVariant";
    static constexpr uint32_t MinimumStreamSize = 8;
    std::string keywords;
    int32_t passType = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("keywords", keywords);
        visitor.Int32("passType", passType, 4);
    }
};

struct StoredShaderVariants {
    static constexpr const char* TypeName = "ShaderVariants";
    static constexpr uint32_t MinimumStreamSize = 4;
    std::vector<StoredShaderVariant> variants;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("variants", variants, 0, "the variants of one shader");
    }
};

struct StoredShaderVariantEntry {
    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = FieldList::ReferenceStreamSize + 4;
    ObjectRef first;
    StoredShaderVariants second;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("first", "PPtr<Shader>", first);
        visitor.Record("second", second);
    }
};

class ShaderVariantList : public NamedObject {
public:
    static constexpr int32_t PersistentId = 200;
    static constexpr int32_t PassTypeLimit = 13;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ShaderVariantList(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

    // False for a null shader or a pass type of 13 or more; else whether the variant was
    // added (a change clears the warmed-up mark).
    bool Add(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    bool Remove(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    bool Contains(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords) const;
    void Clear();
    int32_t GetVariantCount() const;
    bool IsWarmedUp() const { return warmedUp != 0; }
    // Binds and draws every variant the list names, once (graphics/shaders/shader_variant_warm_up.h):
    // a shader that cannot be had or has no runtime, a pass type it lacks and an unsupported pass
    // are skipped. The list counts as warmed up even when nothing could be drawn.
    void WarmUp();
    const std::map<int32_t, std::vector<ShaderVariant>>& GetVariants() const { return variants; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        FillStored();
        visitor.Sequence("variants", stored, 0, "the shaders of a shader variant list");
    }
    void AfterFieldsRead();
    void AfterEveryRemap() { TakeStored(); }

private:
    void FillStored();
    void TakeStored();

    std::map<int32_t, std::vector<ShaderVariant>> variants;
    uint8_t warmedUp = 0;
    std::vector<StoredShaderVariantEntry> stored;
};
