#pragma once
// SpookyHash V2 (Bob Jenkins' published 128-bit hash, constant 0xDEADBEEFDEADBEEF).
// hash1 and hash2 are the two 64-bit seeds on entry and the two halves of the result on
// return; a running hash passes the previous result as the seeds of the next call. Data is
// read byte-exactly whatever its alignment.

#include <cstddef>
#include <cstdint>

namespace SpookyHash {

// The short path, taken by SpookyHash128 for inputs below 192 bytes.
void Short(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);

}  // namespace SpookyHash

void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);
