#pragma once
// Shared set-up of the archive benchmarks: a 256 MB archive of 128 KB LZ4 blocks written
// once per process into the temporary folder, with the file system started.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/archive/archive_writer.h"
#include "files/file_system.h"

constexpr uint64_t ArchiveBenchBytes = 256ull << 20;
constexpr uint32_t ArchiveBenchBlock = 128 * 1024;

// Compressible bytes of a known pattern (LZ4 shrinks them to about a quarter).
inline std::vector<uint8_t> ArchiveBenchData(size_t size)
{
    std::vector<uint8_t> data(size);
    uint32_t state = 7;
    for (size_t i = 0; i < size; ++i) {
        if (i % 16 == 0)
            state = state * 1664525u + 1013904223u;
        data[i] = uint8_t((state >> 28) + (i % 16) * 3);
    }
    return data;
}

inline std::string ArchiveBenchFolder()
{
    const char* temporary = std::getenv("TMPDIR");
    return std::string(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp");
}

// The path of the benchmark archive, written on first use.
inline const std::string& ArchiveBenchArchivePath()
{
    static const std::string path = [] {
        FileSystem::Create();
        const std::string file = ArchiveBenchFolder() + "/archive_bench_" + std::to_string(getpid()) + ".archive";
        const std::vector<uint8_t> block = ArchiveBenchData(ArchiveBenchBlock);
        ArchiveWriter writer;
        writer.Begin(file.c_str(), false);
        writer.SetBlockMode(CodecLz4, 1, ArchiveBenchBlock);
        for (uint64_t written = 0; written < ArchiveBenchBytes; written += ArchiveBenchBlock)
            writer.Write(block.data(), block.size());
        writer.AddNode("all", 0, 0, ArchiveBenchBytes);
        uint32_t crc = 0;
        writer.Finish(crc);
        std::atexit([] { std::remove(ArchiveBenchArchivePath().c_str()); });
        return file;
    }();
    return path;
}
