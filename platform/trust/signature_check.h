#pragma once
// Internal to platform/trust: the signature check over a content stream, behind
// library_signature.h. Promises nothing to other folders.

#include <openssl/types.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/trust/library_signature.h"

// Checks the DER signature over every byte that content yields (read to its end).
LibrarySignatureStatus CheckSignatureOverContent(std::span<const uint8_t> signature, BIO& content,
                                                 std::string_view trustAnchorPem,
                                                 std::span<const AcceptedSigner> accepted);
