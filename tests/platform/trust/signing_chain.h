#pragma once
// Certificate chains and detached signatures made in process, for the signature tests and the
// fuzz target's seeds. Keys are P-256 (fast to make); certificates carry the extensions that a
// strict verification asks of them.

#include <openssl/types.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/trust/library_signature.h"

// Test failures name the status. Declared here, beside every test that compares statuses, so
// that each of them prints it alike (argument lookup finds it in the status's namespace).
void PrintTo(LibrarySignatureStatus status, std::ostream* out);

namespace SigningTest {

struct OpenSslFree {
    void operator()(EVP_PKEY* key) const;
    void operator()(X509* certificate) const;
};

struct Identity {
    std::unique_ptr<EVP_PKEY, OpenSslFree> key;
    std::unique_ptr<X509, OpenSslFree> certificate;
};

enum class Role : uint8_t { Authority, Signer };

struct CertificateOptions {
    Role role = Role::Authority;
    // Marked as a certificate authority; an authority without the mark cannot issue.
    bool markedAuthority = true;
    // Negative: the certificate expired that many days ago.
    int32_t validDays = 36500;
};

// issuer null: self-signed.
Identity MakeIdentity(const std::string& commonName, const Identity* issuer, CertificateOptions options = {});

std::string Pem(const Identity& identity);

enum class SignFlags : uint8_t { Detached, EmbeddedContent };

// A DER CMS signature of content by each signer (usually one), carrying the signers'
// certificates and then extra.
std::vector<uint8_t> Sign(std::span<const Identity* const> signers, std::span<const Identity* const> extra,
                          std::span<const uint8_t> content, SignFlags flags = SignFlags::Detached);

// Root "Test Root", intermediate "Test Intermediate", leaf "Test Vendor".
struct StandardChain {
    Identity root;
    Identity intermediate;
    Identity leaf;
    StandardChain();
    // Leaf signature carrying the intermediate and the root.
    std::vector<uint8_t> Sign(std::span<const uint8_t> content) const;
};

// The names of the standard chain.
AcceptedSigner StandardNames();

}  // namespace SigningTest
