#pragma once
// Internal to the texture classes: the two field forms of the 2D texture's stored list (the
// pixel bytes and the streaming record), shared by every class that stores that list (the 2D
// texture and the cube map). Promises nothing to other code.

#include "core/containers/common_string_block.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_image_data.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/transfer_flags.h"

// Field 13: a u32 byte count, the bytes, alignment to 4 (a typeless-data node). Every read
// rebuilds the pixel block from the staged fields before it takes the bytes.
struct Texture2DImageDataForm {
    using Type = Texture2D;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return CommonString::TypelessData; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, Texture2D&, const char* name, uint32_t metaFlags)
    {
        // The byte count exists only in the stream: its node records no offset.
        builder.BeginTypelessData(name, nullptr, metaFlags);
    }
    template <class Reader>
    static void Read(Reader& reader, Texture2D& texture, bool swapped)
    {
        uint32_t count = 0;
        if (swapped)
            reader.ReadSwapped32(count);
        else
            reader.Read32(count);
        const bool fits = reader.StoredCountFits(count, 1);
        uint8_t* destination = texture.RebuildPixelBlockForRead(count, fits);
        if (fits)
            reader.ReadOrSkip(count, destination);
        if (reader.Failed()) {
            texture.DropPixelsAfterFailedRead();
            return;
        }
        // Only bytes read from the data are in the other byte order; a block without stored
        // bytes holds its fill (or later its streamed pixels).
        if (swapped && count != 0)
            texture.SwapPixelsAfterSwappedRead();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, Texture2D& texture)
    {
        Read(reader, texture, false);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, Texture2D& texture)
    {
        Read(reader, texture, true);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, Texture2D& texture)
    {
        const uint32_t count = texture.StoredByteCount();
        writer.Write32(count);
        const TextureImageData* block = texture.GetPixelData();
        if (count != 0)
            writer.WriteBytesAligned(block->GetData(), count);
    }
    // Inside the found node: its size member, then the bytes just behind it.
    template <class ByName>
    static void ReadFound(ByName& context, Texture2D& texture)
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
        uint8_t* destination = texture.RebuildPixelBlockForRead(count, fits);
        if (destination != nullptr)
            context.ReadRaw(count, destination);
        if (destination != nullptr && HasTransferFlag(context.Flags(), TransferFlags::SwapStoredData))
            texture.SwapPixelsAfterSwappedRead();
    }
};

// Field 14: the streaming record (offset, size, path). A read that ends in the range error
// here keeps no pixel block either; one that names a resource file queues its upload.
struct Texture2DStreamDataForm {
    using Type = Texture2D;
    static constexpr uint32_t MinimumStreamSize = SideDataLocation::MinimumStreamSize;
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return SideDataLocation::TypeName; }

    template <FieldList::TransferPass Pass>
    using Tag = FieldList::PassTag<Pass>;

    template <class Builder>
    static void TransferFieldTree(Builder& builder, Texture2D& texture, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, SideDataLocation::TypeName, &texture.streamingInfo, metaFlags);
        FieldList::RunFieldList(Tag<FieldList::TransferPass::FieldTree>{}, texture.streamingInfo, builder);
        builder.EndField();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, Texture2D& texture)
    {
        FieldList::RunFieldList(Tag<FieldList::TransferPass::Read>{}, texture.streamingInfo, reader);
        if (reader.Failed())
            texture.DropPixelsAfterFailedRead();
        else
            texture.RequestAsyncUpload();
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, Texture2D& texture)
    {
        FieldList::RunFieldList(Tag<FieldList::TransferPass::ReadSwapped>{}, texture.streamingInfo, reader);
        if (reader.Failed())
            texture.DropPixelsAfterFailedRead();
        else
            texture.RequestAsyncUpload();
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, Texture2D& texture)
    {
        FieldList::RunFieldList(Tag<FieldList::TransferPass::Write>{}, texture.streamingInfo, writer);
    }
    template <class ByName>
    static void ReadFound(ByName& context, Texture2D& texture)
    {
        FieldList::RunFieldList(Tag<FieldList::TransferPass::ByName>{}, texture.streamingInfo, context);
        texture.RequestAsyncUpload();
    }
};

