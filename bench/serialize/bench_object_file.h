#pragma once
// Writes the object files the serialize benchmarks read: version 17, little-endian, no field
// trees, one type, count objects of objectSize bytes each in table order (local ids 1 to
// count), data bytes 0x5A. The file goes to $TMPDIR (or /tmp) under the given name plus the
// process id; the caller removes it.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "serialize/object_file.h"

inline void PutBenchWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int index = 0; index < 4; ++index)
        out.push_back(uint8_t(value >> (8 * index)));
}

inline std::string WriteBenchObjectFile(const char* name, int32_t classId, uint32_t count, uint32_t objectSize)
{
    std::vector<uint8_t> metadata;
    for (const char* c = ObjectFile::EngineVersionText; *c != 0; ++c)
        metadata.push_back(uint8_t(*c));
    metadata.push_back(0);
    PutBenchWord(metadata, 19);  // target platform
    metadata.push_back(0);       // no field trees
    PutBenchWord(metadata, 1);   // one type
    PutBenchWord(metadata, uint32_t(classId));
    metadata.push_back(0);  // stripped
    metadata.push_back(0xFF);
    metadata.push_back(0xFF);                  // script index -1
    metadata.resize(metadata.size() + 16, 0);  // type hash
    PutBenchWord(metadata, count);
    for (uint32_t index = 0; index < count; ++index) {
        metadata.resize((metadata.size() + 3) / 4 * 4, 0);
        PutBenchWord(metadata, index + 1);  // local id, 64-bit
        PutBenchWord(metadata, 0);
        PutBenchWord(metadata, index * objectSize);
        PutBenchWord(metadata, objectSize);
        PutBenchWord(metadata, 0);
    }
    PutBenchWord(metadata, 0);  // script references
    PutBenchWord(metadata, 0);  // external references
    metadata.push_back(0);
    const uint32_t dataOffset = uint32_t((ObjectFile::HeaderSize + metadata.size() + 15) / 16 * 16);
    const uint32_t fileSize = dataOffset + count * objectSize;
    std::vector<uint8_t> file;
    for (uint32_t word : {uint32_t(metadata.size()), fileSize, 17u, dataOffset})
        for (int index = 0; index < 4; ++index)
            file.push_back(uint8_t(word >> (24 - 8 * index)));
    file.resize(ObjectFile::HeaderSize, 0);
    file.insert(file.end(), metadata.begin(), metadata.end());
    file.resize(fileSize, 0x5A);

    const char* temporary = std::getenv("TMPDIR");
    const std::string path = std::string(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") + "/" +
                             name + "_" + std::to_string(getpid()) + ".bin";
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    return path;
}
