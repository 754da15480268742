#pragma once
// ExtendedTextAsset (persistent id 109, base TextAsset): a text asset with two further texts,
// both empty when made. Stored after the text asset's fields, each a u32 byte count and the
// bytes, aligned to 4; both live under Label66 whatever the object's label.

#include "scripting/text_asset.h"

class ExtendedTextAsset : public TextAsset {
public:
    static constexpr int32_t PersistentId = 109;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ExtendedTextAsset(MemoryLabel label, CreateMode mode) : TextAsset(label, mode) {}

    const CoreString& FirstExtension() const { return firstExtension; }
    const CoreString& SecondExtension() const { return secondExtension; }
    void SetExtensions(std::string_view first, std::string_view second)
    {
        firstExtension.assign(first.data(), first.size());
        secondExtension.assign(second.data(), second.size());
    }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        TextAsset::Fields(visitor);
        visitor.String("firstExtension", firstExtension);
        visitor.String("secondExtension", secondExtension);
    }

private:
    CoreString firstExtension;
    CoreString secondExtension;
};
