#pragma once
// TransferFlags: the 32-bit flags word of one transfer run, at the head of every transfer
// context. Only the bits below have a meaning; the contexts keep the word as a plain
// uint32_t (class routines test it through Flags()), and these values name its bits.

#include <cstdint>

enum class TransferFlags : uint32_t {
    None = 0,
    // Object references are in file form (file index, local id) and convert through the
    // object store; without it a reference's first word is the instance id itself.
    FileReferences = 0x1,
    // Field-tree builds: nodes with meta flag 0x1000 get index -1 instead of a running index.
    UnindexMarkedNodes = 0x20,
    // Every read from an object file carries it; class routines may test it.
    ObjectFileRun = 0x100,
    // The stored data is big-endian: by-name reads and conversions swap what they read.
    SwapStoredData = 0x200,
    // The field tree built to compare with a stored one; class routines may test it.
    ComparisonFieldTree = 0x2000,
    // Copying serialized state between objects: routines leave out what must not travel
    // (a component's owner reference, an entity's components).
    CopyingBetweenObjects = 0x4000,
    // An object-file read in mode 1; class routines may test it.
    ObjectFileReadMode1 = 0x800000,
    // Files opened with it skip the version-string check, and their objects get the flag
    // group 0x7e000 and lose flag 0x80000.
    UncheckedFileGroup = 0x1000000,
};

constexpr uint32_t FlagBits(TransferFlags flag) { return static_cast<uint32_t>(flag); }

constexpr bool HasTransferFlag(uint32_t flags, TransferFlags flag) { return (flags & FlagBits(flag)) != 0; }
