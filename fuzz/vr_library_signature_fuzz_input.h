#pragma once
// The input layout of the library signature fuzz target, shared with the test that makes its
// seeds (tests/platform/trust/library_signature_fuzz_seeds_test.cpp): a 16-bit little-endian
// length, the trust anchor's PEM text of that length, then the signature's DER bytes, checked
// over a fixed library with one fixed accepted signer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/trust/library_signature.h"

namespace LibrarySignatureFuzz {

inline constexpr uint8_t LibraryBytes[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 'f', 'u', 'z', 'z', 0, 1, 2, 3};

inline const AcceptedSigner& Accepted()
{
    static const AcceptedSigner signer{
        {{{"Test Vendor", "Test Intermediate"}, {"Test Intermediate", "Test Root"}, {"Test Root", "Test Root"}}}};
    return signer;
}

inline std::vector<uint8_t> Join(std::string_view anchorPem, std::span<const uint8_t> signature)
{
    std::vector<uint8_t> input = {static_cast<uint8_t>(anchorPem.size() & 0xff),
                                  static_cast<uint8_t>(anchorPem.size() >> 8)};
    input.insert(input.end(), anchorPem.begin(), anchorPem.end());
    input.insert(input.end(), signature.begin(), signature.end());
    return input;
}

// False when the input is too short for its own anchor length.
inline bool Split(std::span<const uint8_t> input, std::string_view& anchorPem, std::span<const uint8_t>& signature)
{
    if (input.size() < 2)
        return false;
    const size_t anchorSize = input[0] | size_t(input[1]) << 8;
    if (input.size() - 2 < anchorSize)
        return false;
    anchorPem = std::string_view(reinterpret_cast<const char*>(input.data() + 2), anchorSize);
    signature = input.subspan(2 + anchorSize);
    return true;
}

}  // namespace LibrarySignatureFuzz
