#pragma once
// What the generated-material tests and the fuzz seeds write: generator packages and archives'
// stored forms, and cache files made by the cache's own writer.

#include <cstdint>
#include <cstring>
#include <vector>

#include "files/file.h"
#include "files/streams/memory_stream.h"
#include "graphics/generated/cache_file.h"
#include "platform/generator/generator_package_format.h"

namespace GeneratedTestFiles {

using Bytes = std::vector<uint8_t>;

inline uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A colour input 1 ("tint", red), an integer input 2 ("cells", 8) and a width x height checker
// output 10 of the two.
inline GeneratorFormat::Package CheckerPackage(uint16_t width = 64, uint16_t height = 64)
{
    GeneratorFormat::Package package;
    package.inputs.push_back({1, 3, {FloatBits(1.0f), 0, 0, FloatBits(1.0f)}, 0, "tint"});
    package.inputs.push_back({2, 4, {8, 0, 0, 0}, 0, "cells"});
    GeneratorFormat::Output checker;
    checker.id = 10;
    checker.formula = GeneratorFormat::Formula::Checker;
    checker.width = width;
    checker.height = height;
    checker.operandA = 1;
    checker.operandB = 2;
    package.outputs.push_back(checker);
    return package;
}

inline void AppendU32(Bytes& bytes, uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

// A generator archive's stored form: the name and the package, each counted and aligned to 4.
inline Bytes StoredArchive(const char* name, const Bytes& package, bool bigEndian)
{
    Bytes bytes;
    AppendU32(bytes, uint32_t(std::strlen(name)), bigEndian);
    bytes.insert(bytes.end(), name, name + std::strlen(name));
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    AppendU32(bytes, uint32_t(package.size()), bigEndian);
    bytes.insert(bytes.end(), package.begin(), package.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

// A width x height RGBA image (texture format 4, one level) written by the cache's writer
// into a memory file; the file's bytes.
inline Bytes CacheFileOf(uint16_t width, uint16_t height, uint8_t fill)
{
    const uint32_t size = uint32_t(width) * height * 4;
    Bytes pixels(size);
    for (uint32_t i = 0; i < size; ++i)
        pixels[i] = uint8_t(fill + i % 7);
    CachedImage image;
    image.pixels = pixels.data();
    image.width = width;
    image.height = height;
    image.mipCount = 1;
    Bytes buffer(size + size / 255 + 64);
    FileEntry entry;
    MakeMemoryFile(entry, Label54, MemoryStreamMode::ReadWrite, buffer.data(), buffer.size(), false);
    File file;
    if (!file.OpenEntry(entry, FileOpenMode::ReadWrite, 0) || !CacheFile::Write(image, size, file))
        return {};
    buffer.resize(size_t(file.position));
    return buffer;
}

}  // namespace GeneratedTestFiles
