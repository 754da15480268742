/*
 * Picks the block of compressed shader programs that fits the running device and unpacks it into a
 * byte array. The device's kind and feature level become a platform code, the code is searched for
 * in the archive's list, and the position found there indexes the parallel arrays of offsets and
 * sizes. The chosen entry's numbers are checked against the archive bytes and a size cap before
 * memory is taken or a byte is decoded. A refused entry ends in an error report and leaves the
 * output empty.
 */
#include "graphics/shaders/shader_program_archive.h"

#include "core/containers/core_string.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "files/codecs/codec_factories.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_device_types.h"
#include "graphics/shader.h"

namespace {

// The archive's blocks are LZ4 blocks under the alternative number, which decodes like LZ4.
constexpr uint32_t ArchiveCodec = CodecLz4Alt;

// Renderer kinds other than 2 and 4 store their programs under these codes.
constexpr uint32_t PlatformCodeByKind[GraphicsDeviceTypeCount] = {
    0,  1,  Kind2ShaderPlatformCode, 3,  0,  5,  6,  7, OpenGLShaderPlatformCode, 9, 10, OpenGLShaderPlatformCode,
    12, 13, 14, 15, 16, OpenGLShaderPlatformCode, 18, 19, 20, 21,
};

// With no main device the kind is that of the null device, so the lookup takes entry 0 instead of
// searching.
int32_t CurrentRendererKind()
{
    const GraphicsDevice* device = GetMainGraphicsDevice();
    return device != nullptr ? int32_t(device->GetDeviceType()) : int32_t(GraphicsDeviceType::Null);
}

const char* NameOf(const Shader* shader) { return shader != nullptr ? shader->GetName() : ""; }
int32_t IdOf(const Shader* shader) { return shader != nullptr ? shader->GetInstanceId() : 0; }

// Returns false in every case, so a check can report and leave in one statement. A null shader is
// allowed: the report then carries an empty name and id 0.
bool Refuse(const Shader* shader, uint32_t index, const CoreString& why)
{
    ReportAt(FormatString("Shader '%s': the compiled programs of archive entry %u cannot be used (%s)", NameOf(shader),
                          index, why.c_str())
                 .c_str(),
             ReportMode::Error, IdOf(shader));
    return false;
}

}  // namespace

ShaderProgramArchive::ShaderProgramArchive() : bytes(LabelTempThread) {}

// The arrays are emptied together because one index is used across them. A later decode finds no
// codes and returns false without a report.
void ShaderProgramArchive::Clear()
{
    platformCodes.clear();
    offsets.clear();
    compressedSizes.clear();
    decompressedSizes.clear();
    bytes.ClearAndFree();
}

uint32_t CurrentShaderPlatformCode(int32_t rendererKind, int32_t featureLevel)
{
    // Handled ahead of the table because this kind has two codes: feature level 2 gives 8, level 3
    // gives 4.
    if (rendererKind == int32_t(GraphicsDeviceType::Type2))
        return featureLevel < 3 ? Kind2LowerShaderPlatformCode : Kind2ShaderPlatformCode;
    // Keeps the table read in bounds. A kind outside it gives 0, while kind 11, for example, gives
    // 22.
    if (rendererKind < 0 || rendererKind >= GraphicsDeviceTypeCount)
        return 0;
    return PlatformCodeByKind[rendererKind];
}

uint32_t ShaderPlatformIndex(const std::vector<uint32_t>& platformCodes, const Shader* context)
{
    (void)context;
    const int32_t kind = CurrentRendererKind();
    if (kind == int32_t(GraphicsDeviceType::Null))
        return 0;
    const uint32_t wanted = CurrentShaderPlatformCode(kind, GetGraphicsCaps().featureLevel);
    // With codes {4, 22} and 22 wanted the result is 1. If a code is listed twice, the first entry
    // wins.
    for (size_t index = 0; index < platformCodes.size(); ++index)
        if (platformCodes[index] == wanted)
            return uint32_t(index);
    Report(FormatString("The shader program archive holds no programs for platform %u", wanted).c_str(), 0, "",
           ShaderArchiveReportLine::MissingPlatform, ReportMode::Error, 0, 0, 0);
    // An empty list also ends here, so a caller must rule that out before indexing with the
    // result.
    return 0;
}

bool DecodeShaderProgramArchive(const ShaderProgramArchive& archive, const Shader* context,
                                DynamicArray<uint8_t>& out)
{
    out.ClearAndFree();
    if (archive.platformCodes.empty())
        return false;
    const size_t entries = archive.platformCodes.size();
    // Equal lengths make the one index found below valid in all four arrays.
    if (archive.offsets.size() != entries || archive.compressedSizes.size() != entries ||
        archive.decompressedSizes.size() != entries)
        return Refuse(context, 0,
                      FormatString("the archive arrays hold %zu codes, %zu offsets, %zu compressed and %zu "
                                   "decompressed sizes",
                                   entries, archive.offsets.size(), archive.compressedSizes.size(),
                                   archive.decompressedSizes.size()));
    const uint32_t index = ShaderPlatformIndex(archive.platformCodes, context);
    // Widened to 64 bits so the sum below cannot wrap: offset 4294967290 plus 10 bytes is
    // 4294967300 here, but would be 4 in 32 bits and pass the range check.
    const uint64_t offset = archive.offsets[index];
    const uint64_t compressed = archive.compressedSizes[index];
    const uint32_t decompressed = archive.decompressedSizes[index];
    const uint64_t available = archive.bytes.Size();
    if (compressed == 0 || decompressed == 0)
        return Refuse(context, index, CoreString("a size of zero"));
    if (offset + compressed > available)
        return Refuse(context, index,
                      FormatString("%llu bytes at offset %llu pass the %llu archive bytes",
                                   static_cast<unsigned long long>(compressed), static_cast<unsigned long long>(offset),
                                   static_cast<unsigned long long>(available)));
    // Checked before the resize, so a damaged size cannot ask for gigabytes. Exactly 67108864
    // bytes still passes.
    if (decompressed > MaximumShaderProgramDataSize)
        return Refuse(context, index,
                      FormatString("%u decompressed bytes pass the limit of %u", decompressed,
                                   MaximumShaderProgramDataSize));
    if (!out.Resize(decompressed))
        return Refuse(context, index, FormatString("no memory for %u bytes", decompressed));
    Decompressor* decompressor = CreateDecompressor(ArchiveCodec, LabelTempThread);
    size_t sourceSize = size_t(compressed);
    size_t producedSize = decompressed;
    const bool decoded = decompressor != nullptr &&
                         decompressor->Decompress(archive.bytes.Data() + offset, sourceSize, out.Data(), producedSize);
    DestroyDecompressor(decompressor, LabelTempThread);
    // The produced size is compared as well, so a block that decodes without an error but to
    // another length is refused. Clearing drops whatever was partly written.
    if (!decoded || producedSize != decompressed) {
        out.ClearAndFree();
        return Refuse(context, index,
                      FormatString("the block does not decode to its %u bytes", decompressed));
    }
    return true;
}
