// The seeds of the library signature fuzz target: a valid chain, a four-certificate chain, a
// self-signed leaf and a cut signature, each checked here for the status it reaches; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/vr_library_signature_corpus) they are also
// written there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/vr_library_signature_fuzz_input.h"
#include "tests/platform/trust/signing_chain.h"

namespace {

using SigningTest::Identity;
using SigningTest::MakeIdentity;
using SigningTest::Role;

// The name serves both as the label in failures and as the file name when seeds are written. The
// bytes hold the anchor and the signature joined in the form that Split takes apart.
struct Seed {
    const char* name;
    std::vector<uint8_t> bytes;
    LibrarySignatureStatus expected;
};

TEST(LibrarySignatureFuzzSeedsTest, EachSeedReachesItsCheck)
{
    const SigningTest::StandardChain chain;
    const std::string anchor = SigningTest::Pem(chain.root);
    const std::vector<uint8_t> valid = chain.Sign(LibrarySignatureFuzz::LibraryBytes);

    // Sits between the standard intermediate and the new leaf, which makes four certificates: the
    // leaf that signs and the three carried with it.
    const Identity second = MakeIdentity("Test Intermediate 2", &chain.intermediate);
    const Identity deepLeaf = MakeIdentity("Test Vendor", &second, {.role = Role::Signer});
    const Identity* deepSigner[] = {&deepLeaf};
    const Identity* deepChain[] = {&second, &chain.intermediate, &chain.root};

    // A null issuer makes the certificate sign itself. It is carried with the real intermediate
    // and root so that there are still three certificates and the check for their number does not
    // answer first.
    const Identity selfSigned = MakeIdentity("Test Vendor", nullptr, {.role = Role::Signer});
    const Identity* selfSigner[] = {&selfSigned};
    const Identity* carried[] = {&chain.intermediate, &chain.root};

    // In the last seed only the signature is cut, to two thirds; the anchor stays whole, so the
    // seed still splits and fails on the signature.
    const std::vector<Seed> seeds = {
        {"valid_chain", LibrarySignatureFuzz::Join(anchor, valid), LibrarySignatureStatus::Accepted},
        {"four_certificates",
         LibrarySignatureFuzz::Join(anchor,
                                    SigningTest::Sign(deepSigner, deepChain, LibrarySignatureFuzz::LibraryBytes)),
         LibrarySignatureStatus::NotThreeCertificates},
        {"self_signed_leaf",
         LibrarySignatureFuzz::Join(anchor,
                                    SigningTest::Sign(selfSigner, carried, LibrarySignatureFuzz::LibraryBytes)),
         LibrarySignatureStatus::SelfSignedBelowRoot},
        {"truncated",
         LibrarySignatureFuzz::Join(anchor, std::span<const uint8_t>(valid).first(valid.size() * 2 / 3)),
         LibrarySignatureStatus::MalformedSignature},
    };
    const std::span<const AcceptedSigner> accepted(&LibrarySignatureFuzz::Accepted(), 1);
    for (const Seed& seed : seeds) {
        std::string_view anchorPem;
        std::span<const uint8_t> signature;
        // Both outputs are views that own nothing, so the seed's bytes must stay alive until the
        // verification is done.
        ASSERT_TRUE(LibrarySignatureFuzz::Split(seed.bytes, anchorPem, signature)) << seed.name;
        EXPECT_EQ(VerifyLibrarySignatureBytes(signature, LibrarySignatureFuzz::LibraryBytes, anchorPem, accepted),
                  seed.expected)
            << seed.name;
    }
    // The folder must exist already: opening a file stream creates no directories, and the
    // assertion below would then fail. Existing seeds of the same name are replaced.
    if (const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS")) {
        for (const Seed& seed : seeds) {
            std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
            ASSERT_TRUE(file) << seed.name;
        }
    }
}

}  // namespace
