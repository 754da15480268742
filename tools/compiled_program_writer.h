#pragma once
// Compiled program blobs and program data tables laid out byte by byte, as the content pipeline
// writes them, for the sample writer, the tests, the fuzz seeds and the benchmarks. The OpenGL
// platform's blobs carry the vertex GLSL, a zero byte and the fragment GLSL as their code, and
// their reflection says where each value goes (uniform locations, std140 block bindings,
// sampler units). The engine never writes blobs, so no engine library includes this header.

#include <cstdint>
#include <string>
#include <vector>

#include <lz4.h>

#include "graphics/shaders/compiled_program_blob.h"
#include "graphics/shaders/shader_program_archive.h"

struct CompiledParameterRecipe {
    std::string name;
    uint32_t type = 0;
    uint32_t rows = 1;
    uint32_t columns = 4;
    uint32_t isMatrix = 0;
    uint32_t arraySize = 0;
    uint32_t index = 0;
};

struct CompiledConstantBufferSpec {
    std::string name;
    uint32_t size = 0;
    std::vector<CompiledParameterRecipe> parameters;
};

struct CompiledResourceSpec {
    std::string name;
    uint32_t kind = CompiledProgramResourceKind::Texture;
    uint32_t index = 0;
    uint32_t extra = 0;
};

// A texture resource's extra word; sampler -1 stores the no-sampler code.
inline uint32_t CompiledTextureExtra(int32_t sampler, uint32_t dimension)
{
    const uint32_t samplerBits = sampler < 0 ? CompiledProgramNoSampler : uint32_t(sampler);
    return samplerBits << 8 | (dimension & 0xFF);
}

struct CompiledProgramRecipe {
    uint32_t programType = 2;
    uint32_t freeWords[4] = {};
    std::vector<std::string> keywords;
    std::vector<uint8_t> code;
    uint32_t channelMaskBits = 0;
    std::vector<std::pair<int32_t, int32_t>> channels;  // {source, target}
    // Buffer 0 holds the loose values; its name and size are not used by the engine.
    std::vector<CompiledConstantBufferSpec> constantBuffers;
    std::vector<CompiledResourceSpec> resources;
};

// The code of an OpenGL blob: vertex text, a zero byte, fragment text.
inline std::vector<uint8_t> GlslStageCode(const std::string& vertex, const std::string& fragment)
{
    std::vector<uint8_t> code(vertex.begin(), vertex.end());
    code.push_back(0);
    code.insert(code.end(), fragment.begin(), fragment.end());
    return code;
}

class CompiledProgramBytes {
public:
    void Word(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(value >> shift));
    }
    void Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Bytes(const void* data, size_t size)
    {
        const auto* start = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), start, start + size);
        Pad();
    }
    void String(const std::string& text)
    {
        Word(uint32_t(text.size()));
        Bytes(text.data(), text.size());
    }
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> WriteCompiledProgram(const CompiledProgramRecipe& recipe)
{
    CompiledProgramBytes out;
    out.Word(CompiledProgramMagic);
    out.Word(recipe.programType);
    for (uint32_t word : recipe.freeWords)
        out.Word(word);
    out.Word(uint32_t(recipe.keywords.size()));
    for (const std::string& keyword : recipe.keywords)
        out.String(keyword);
    out.Word(uint32_t(recipe.code.size()));
    out.Bytes(recipe.code.data(), recipe.code.size());
    out.Word(recipe.channelMaskBits);
    out.Word(uint32_t(recipe.channels.size()));
    for (const auto& [source, target] : recipe.channels) {
        out.Word(uint32_t(source));
        out.Word(uint32_t(target));
    }
    out.Word(uint32_t(recipe.constantBuffers.size()));
    for (const CompiledConstantBufferSpec& buffer : recipe.constantBuffers) {
        out.String(buffer.name);
        out.Word(buffer.size);
        out.Word(uint32_t(buffer.parameters.size()));
        for (const CompiledParameterRecipe& parameter : buffer.parameters) {
            out.String(parameter.name);
            out.Word(parameter.type);
            out.Word(parameter.rows);
            out.Word(parameter.columns);
            out.Word(parameter.isMatrix);
            out.Word(parameter.arraySize);
            out.Word(parameter.index);
        }
    }
    out.Word(uint32_t(recipe.resources.size()));
    for (const CompiledResourceSpec& resource : recipe.resources) {
        out.String(resource.name);
        out.Word(resource.kind);
        out.Word(resource.index);
        out.Word(resource.extra);
    }
    return out.bytes;
}

// The program data of one platform: the {offset, size} table, then each blob on a 4-byte
// boundary.
inline std::vector<uint8_t> WriteProgramData(const std::vector<std::vector<uint8_t>>& blobs)
{
    CompiledProgramBytes out;
    out.Word(uint32_t(blobs.size()));
    uint32_t offset = 4 + 8 * uint32_t(blobs.size());
    for (const std::vector<uint8_t>& blob : blobs) {
        out.Word(offset);
        out.Word(uint32_t(blob.size()));
        offset += (uint32_t(blob.size()) + 3) & ~3u;
    }
    for (const std::vector<uint8_t>& blob : blobs)
        out.Bytes(blob.data(), blob.size());
    return out.bytes;
}

// One platform's entry of a stored shader's program archive. A decompressedSize of 0 stores the
// true size; any other value is stored as given (seeds of a lying size).
struct ShaderArchiveEntrySpec {
    uint32_t platform = OpenGLShaderPlatformCode;
    std::vector<uint8_t> programData;
    uint32_t decompressedSize = 0;
};

// The archive fields of a stored shader, little-endian: the platform codes, offsets, compressed
// and decompressed sizes (each a count and words), then the LZ4 blocks as one byte array padded
// to 4.
inline std::vector<uint8_t> WriteShaderArchiveFields(const std::vector<ShaderArchiveEntrySpec>& entries)
{
    std::vector<uint8_t> blocks;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compressed;
    for (const ShaderArchiveEntrySpec& entry : entries) {
        std::vector<char> block(size_t(LZ4_compressBound(int(entry.programData.size()))));
        const int size = LZ4_compress_default(reinterpret_cast<const char*>(entry.programData.data()), block.data(),
                                              int(entry.programData.size()), int(block.size()));
        offsets.push_back(uint32_t(blocks.size()));
        compressed.push_back(uint32_t(size > 0 ? size : 0));
        blocks.insert(blocks.end(), block.begin(), block.begin() + (size > 0 ? size : 0));
    }
    CompiledProgramBytes out;
    auto words = [&](auto value) {
        out.Word(uint32_t(entries.size()));
        for (size_t index = 0; index < entries.size(); ++index)
            out.Word(value(index));
    };
    words([&](size_t index) { return entries[index].platform; });
    words([&](size_t index) { return offsets[index]; });
    words([&](size_t index) { return compressed[index]; });
    words([&](size_t index) {
        const ShaderArchiveEntrySpec& entry = entries[index];
        return entry.decompressedSize != 0 ? entry.decompressedSize : uint32_t(entry.programData.size());
    });
    out.Word(uint32_t(blocks.size()));
    out.Bytes(blocks.data(), blocks.size());
    return out.bytes;
}

// The stored bytes a shader's write gives after its name and description: five empty archive
// fields, an empty dependency list and the resolved byte with its padding.
constexpr size_t StoredShaderEmptyTailSize = 4 * 4 + 4 + 4 + 4;

// A stored shader whose archive holds entries: head is what the engine writes for the shader up
// to and including its description (its write without StoredShaderEmptyTailSize bytes at the end),
// followed by the archive, no dependencies and the resolved byte.
inline std::vector<uint8_t> WriteStoredShader(const std::vector<uint8_t>& head,
                                              const std::vector<ShaderArchiveEntrySpec>& entries, uint8_t resolved)
{
    std::vector<uint8_t> bytes = head;
    const std::vector<uint8_t> archive = WriteShaderArchiveFields(entries);
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    CompiledProgramBytes tail;
    tail.Word(0);
    tail.bytes.push_back(resolved);
    tail.Pad();
    bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
    return bytes;
}
