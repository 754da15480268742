#pragma once
// Code signatures of native libraries that the engine loads from outside.
//
// A library `<name>` is signed by a detached CMS signature in DER beside it, `<name>.sig`
// (at most LibrarySignatureMaximumSize bytes). The signature is accepted when it has exactly
// one signer whose certificate chain, as carried in the signature, is exactly three
// certificates long (leaf, intermediate, root), ends in the trust anchor the caller passes as
// PEM, verifies with the anchor as the only trusted certificate, has no self-signed
// certificate below the root, and whose common names at every level equal those of one of the
// accepted signers; and when the signature covers the library's bytes. No revocation lookup is
// made: nothing here touches the network.
//
// Every check reads only the bytes it is given; corrupt, truncated or oversized input is
// refused with the status of the check that failed. The functions keep no state and may run
// on any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The check that refused a signature, or Accepted.
enum class LibrarySignatureStatus : uint8_t {
    Accepted = 0,
    NoSignatureFile = 1,         // `<library>.sig` does not exist
    SignatureUnreadable = 2,     // it exists but cannot be read
    SignatureTooLarge = 3,       // longer than LibrarySignatureMaximumSize bytes
    LibraryUnreadable = 4,       // the library itself cannot be read
    TrustAnchorUnreadable = 5,   // the anchor is not a PEM certificate
    MalformedSignature = 6,      // not one whole DER CMS structure (corrupt or truncated)
    NotSignedData = 7,           // a CMS structure of another content type
    NotDetached = 8,             // the signature embeds its content instead of signing the library
    NotOneSigner = 9,            // no signer, or more than one
    NotThreeCertificates = 10,   // the signature carries fewer or more than three certificates
    SignerCertificateMissing = 11,
    SelfSignedBelowRoot = 12,    // the leaf or the intermediate is self-signed
    ChainBroken = 13,            // the certificates do not form leaf, intermediate, root
    RootNotTrustAnchor = 14,     // the chain ends in another root than the anchor
    ChainNotTrusted = 15,        // the chain does not verify (signatures, validity, CA marks)
    NameMismatch = 16,           // no accepted signer has the chain's common names
    SignatureMismatch = 17,      // the signature does not cover the library's bytes
};

// The name of a status, for reports ("SelfSignedBelowRoot").
const char* LibrarySignatureStatusName(LibrarySignatureStatus status);

// Signatures longer than this are refused unread (bytes).
constexpr uint32_t LibrarySignatureMaximumSize = 64 * 1024;

// The common names that one level of an accepted chain must carry, as UTF-8.
struct SignerLevelNames {
    std::string subject;
    std::string issuer;
};

// One accepted signer: the names of its chain, leaf first.
struct AcceptedSigner {
    std::array<SignerLevelNames, 3> levels;
};

// Checks `<libraryPath>.sig` over the library file's bytes.
LibrarySignatureStatus VerifyLibrarySignature(const std::string& libraryPath, std::string_view trustAnchorPem,
                                              std::span<const AcceptedSigner> accepted);

// Checks a signature already read (DER) over library bytes already read.
LibrarySignatureStatus VerifyLibrarySignatureBytes(std::span<const uint8_t> signature,
                                                   std::span<const uint8_t> library, std::string_view trustAnchorPem,
                                                   std::span<const AcceptedSigner> accepted);
