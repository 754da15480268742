// Fuzz target of the native library signature check (VerifyLibrarySignatureBytes): the DER
// CMS parse, the signer and certificate counts, the ordering of the chain, its verification up
// to the trust anchor and the common-name match, over a fixed library (the input layout is in
// vr_library_signature_fuzz_input.h). Every input must end in a named status, and a signature
// accepted over the library must be refused over the same bytes with one bit changed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/vr_library_signature_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace LibrarySignatureFuzz;
    std::string_view anchorPem;
    std::span<const uint8_t> signature;
    if (!Split(std::span<const uint8_t>(data, size), anchorPem, signature))
        return 0;
    const std::span<const AcceptedSigner> accepted(&Accepted(), 1);
    const LibrarySignatureStatus status = VerifyLibrarySignatureBytes(signature, LibraryBytes, anchorPem, accepted);
    if (std::strcmp(LibrarySignatureStatusName(status), "Unknown") == 0)
        __builtin_trap();
    if (status == LibrarySignatureStatus::Accepted) {
        std::vector<uint8_t> altered(std::begin(LibraryBytes), std::end(LibraryBytes));
        altered.back() ^= 1;
        if (VerifyLibrarySignatureBytes(signature, altered, anchorPem, accepted) !=
            LibrarySignatureStatus::SignatureMismatch)
            __builtin_trap();
    }
    return 0;
}
