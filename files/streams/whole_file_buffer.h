#pragma once
// WholeFileBuffer: a file loaded whole into memory (label 51, 16-byte aligned). Object
// files keep their side files in these for the transfers of external data. The record
// itself is allocated by its owner.

#include <cstdint>

struct WholeFileBuffer {
    // Reads the whole file through the file-system manager. A file of 4 GiB or more, or
    // one that cannot be read whole, is reported (mode 1) and answers false with no data:
    // callers then leave the side slot empty. Data held before is freed first.
    bool Load(const char* path);
    void Free();

    uint8_t* data = nullptr;
    uint32_t size = 0;
};
