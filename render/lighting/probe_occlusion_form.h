#pragma once
// The stored form of a probe's light occlusion: the light index and the occlusion each stored as
// an array that holds one 4-byte value. A stored count of 0 keeps the record's default (no
// light, occlusion 1); of a longer array only the first value is kept and the rest is skipped,
// so the stream stays in step. The writer always stores one value.

#include <bit>
#include <cstdint>
#include <vector>

#include "core/transfer/field_list.h"
#include "core/transfer/transfer_names.h"
#include "core/transfer/value_transfers.h"
#include "render/pipeline/scene_lighting_context.h"

namespace ProbeOcclusionDetail {

// One 4-byte element of the stored arrays, of the integer or the float type.
template <class T>
struct WordElement {
    using Type = T;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName()
    {
        return std::is_same_v<T, float> ? CommonString::Float : TransferName::Int32Type;
    }
    template <class ByName>
    static void ReadFound(ByName& context, T& value)
    {
        uint32_t word = 0;
        context.ReadU32(word);
        value = std::bit_cast<T>(word);
    }
};

}  // namespace ProbeOcclusionDetail

// The element policy of one member: a count, then that many values of which the first is kept.
template <class T>
struct FirstOfStoredArray {
    using Type = T;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::SequenceType; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, T& value, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, TransferName::SequenceType, &value, metaFlags);
        builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &value, 0);
        builder.BeginField(TransferName::ElementField, ProbeOcclusionDetail::WordElement<T>::TypeName(), &value, 0);
        builder.SetByteSize(4);
        builder.EndField();
        builder.EndFieldVariableSize();
        builder.EndField();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, T& value)
    {
        Read(reader, value, false);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, T& value)
    {
        Read(reader, value, true);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const T& value)
    {
        writer.Write32(1);
        writer.Write32(std::bit_cast<uint32_t>(value));
    }
    template <class ByName>
    static void ReadFound(ByName& context, T& value)
    {
        std::vector<T> stored;
        ValueTransferDetail::ReadSequenceByName<ProbeOcclusionDetail::WordElement<T>>(context, stored,
                                                                                       "a probe occlusion member");
        if (!stored.empty())
            value = stored.front();
    }

private:
    template <class Reader>
    static void Read(Reader& reader, T& value, bool swapped)
    {
        uint32_t count = 0;
        Word(reader, count, swapped);
        if (count == 0 || !ValueTransferDetail::StoredCountFits(reader, count, 4, "a probe occlusion member"))
            return;
        uint32_t word = 0;
        Word(reader, word, swapped);
        value = std::bit_cast<T>(word);
        if (count > 1)
            reader.ReadOrSkip((count - 1) * 4, nullptr);
    }
    template <class Reader>
    static void Word(Reader& reader, uint32_t& word, bool swapped)
    {
        if (swapped)
            reader.ReadSwapped32(word);
        else
            reader.Read32(word);
    }
};

// A probe's occlusion record as stored; the record the renderer reads is its element.
struct ProbeOcclusionForm {
    static constexpr const char* TypeName = "ProbeOcclusion";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 16;
    // No light, nothing occluded.
    static constexpr int32_t NoLight = -2;

    ProbeOcclusionRecord& record;

    void BeforeRead()
    {
        record.lightOcclusionId = NoLight;
        record.occlusion = 1.0f;
    }
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("lightIndex", record.lightOcclusionId, FieldList::ValueForm<FirstOfStoredArray<int32_t>>{});
        visitor.Value("occlusion", record.occlusion, FieldList::ValueForm<FirstOfStoredArray<float>>{});
    }
};
