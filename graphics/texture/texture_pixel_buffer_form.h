#pragma once
// Internal to the texture classes: the stored form of the image data of the kinds that own a
// flat pixel buffer (the 3D texture, the 2D array, the cube array). Promises nothing to other
// code.
//
// A u32 byte count, the bytes (never swapped: these kinds store bytes as they are), alignment
// to 4. Every read first asks the texture for the buffer the bytes go into
// (ReplaceBufferForRead (count, countFits) -> destination or null), which checks the stored
// sizes against the count; null skips the bytes. A read that fails afterwards keeps no buffer
// (DropBufferAfterFailedRead). The write takes GetDataSize bytes from GetData.

#include "core/containers/common_string_block.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "serialize/field_visitors/field_list_routines.h"

template <class Texture>
struct TexturePixelBufferForm {
    using Type = Texture;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return CommonString::TypelessData; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, Texture&, const char* name, uint32_t metaFlags)
    {
        // The byte count exists only in the stream: its node records no offset.
        builder.BeginTypelessData(name, nullptr, metaFlags);
    }
    template <class Reader>
    static void Read(Reader& reader, Texture& texture, bool swapped)
    {
        uint32_t count = 0;
        if (swapped)
            reader.ReadSwapped32(count);
        else
            reader.Read32(count);
        const bool fits = reader.StoredCountFits(count, 1);
        uint8_t* destination = texture.ReplaceBufferForRead(count, fits);
        if (fits)
            reader.ReadOrSkip(count, destination);
        if (reader.Failed())
            texture.DropBufferAfterFailedRead();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, Texture& texture)
    {
        Read(reader, texture, false);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, Texture& texture)
    {
        Read(reader, texture, true);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, Texture& texture)
    {
        const uint32_t count = texture.GetData() != nullptr ? texture.GetDataSize() : 0;
        writer.Write32(count);
        if (count != 0)
            writer.WriteBytesAligned(texture.GetData(), count);
    }
    // Inside the found node: its size member, then the bytes just behind it.
    template <class ByName>
    static void ReadFound(ByName& context, Texture& texture)
    {
        uint32_t count = 0;
        if (context.FindField(CommonString::Size, CommonString::Int32, nullptr, false) != 0) {
            context.ReadU32(count);
            context.EndField();
        }
        const bool fits = count <= context.BytesRemaining();
        if (!fits) {
            ReportAt(FormatString("Reading texture '%s': the stored pixel byte count %u needs more bytes than the "
                                  "%u that remain",
                                  texture.GetName(), count, context.BytesRemaining())
                         .c_str(),
                     ReportMode::Error, texture.GetInstanceId());
            context.FailRead();
        }
        uint8_t* destination = texture.ReplaceBufferForRead(count, fits);
        if (destination != nullptr)
            context.ReadRaw(count, destination);
    }
};
