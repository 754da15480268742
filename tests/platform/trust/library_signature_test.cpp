/*
 * Tests the check that a library carries a detached signature from an accepted signer, whose chain
 * of three certificates ends in a given anchor. The fixture writes a small fake library to a
 * folder of its own; VerifyFile then puts a signature beside it under the added suffix ".sig" and
 * calls VerifyLibrarySignature, while some tests pass bytes straight to
 * VerifyLibrarySignatureBytes. The refusal tests vary what is signed, carried, named or anchored
 * and expect one particular status. Their inputs therefore have to get past the checks that come
 * earlier, and reordering those checks can change the status seen.
 */
#include "platform/trust/library_signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/trust/signing_chain.h"

namespace {

using SigningTest::Identity;
using SigningTest::MakeIdentity;
using SigningTest::Role;
using Status = LibrarySignatureStatus;

// Only the bytes matter, as nothing here loads the library. Tests that need a changed library
// alter a copy.
const std::vector<uint8_t> FakeLibrary = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 'v', 'e', 'n', 'd', 'o', 'r', 0, 1, 2, 3};

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A fatal assertion in a helper ends the helper and not the test that called it; the failure
    // is recorded and the test runs on.
    ASSERT_TRUE(file) << path;
}

class LibrarySignatureTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run in parallel from sharing a folder.
        folder = std::filesystem::temp_directory_path() /
                 ("library_signature_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        library = (folder / "libvendor_vr.so").string();
        WriteFile(library, FakeLibrary);
    }
    // Removes whatever a test left, including a directory created where the signature file
    // belongs.
    void TearDown() override { std::filesystem::remove_all(folder); }

    Status VerifyFile(const std::vector<uint8_t>& signature, const Identity& anchor,
                      std::span<const AcceptedSigner> names)
    {
        // Replaces the signature of any earlier call, so a test can verify several in turn. It
        // needs the path free of a directory.
        WriteFile(library + ".sig", signature);
        return VerifyLibrarySignature(library, SigningTest::Pem(anchor), names);
    }
    Status VerifyFile(const std::vector<uint8_t>& signature)
    {
        // The plain case: the chain's own root as anchor and its standard names as the single
        // accepted signer.
        return VerifyFile(signature, chain.root, std::span<const AcceptedSigner>(&accepted, 1));
    }

    std::filesystem::path folder;
    std::string library;
    // Built anew for each test along with the fixture. Another StandardChain has the same names
    // but other keys, so signatures from one do not verify against the root of the other.
    SigningTest::StandardChain chain;
    AcceptedSigner accepted = SigningTest::StandardNames();
};

TEST_F(LibrarySignatureTest, AValidChainOverTheLibraryIsAccepted)
{
    EXPECT_EQ(VerifyFile(chain.Sign(FakeLibrary)), Status::Accepted);
    EXPECT_EQ(VerifyLibrarySignatureBytes(chain.Sign(FakeLibrary), FakeLibrary, SigningTest::Pem(chain.root),
                                          std::span<const AcceptedSigner>(&accepted, 1)),
              Status::Accepted);
}

TEST_F(LibrarySignatureTest, TheFirstMatchingAcceptedSignerAcceptsAndNoneRefuses)
{
    AcceptedSigner other = accepted;
    other.levels[0].subject = "Other Vendor";
    // The signer that does not match comes first, so acceptance shows that the search goes on past
    // a mismatch. The span of length 1 below leaves only that one.
    const AcceptedSigner both[] = {other, accepted};
    EXPECT_EQ(VerifyFile(chain.Sign(FakeLibrary), chain.root, both), Status::Accepted);
    EXPECT_EQ(VerifyFile(chain.Sign(FakeLibrary), chain.root, std::span<const AcceptedSigner>(both, 1)),
              Status::NameMismatch);
    // An empty list accepts nobody, even with a sound chain and the right anchor.
    EXPECT_EQ(VerifyFile(chain.Sign(FakeLibrary), chain.root, {}), Status::NameMismatch);
}

TEST_F(LibrarySignatureTest, EachLevelsSubjectAndIssuerMustEqualTheAcceptedNames)
{
    for (size_t level = 0; level < 3; ++level) {
        for (const bool subject : {true, false}) {
            AcceptedSigner names = accepted;
            // Three levels with two names each make six cases, and each case spoils a single name
            // while the other five stay right.
            std::string& name = subject ? names.levels[level].subject : names.levels[level].issuer;
            // A prefix differs too: the names are compared whole.
            name.pop_back();
            EXPECT_EQ(VerifyFile(chain.Sign(FakeLibrary), chain.root, std::span<const AcceptedSigner>(&names, 1)),
                      Status::NameMismatch)
                << "level " << level << (subject ? " subject" : " issuer");
        }
    }
}

TEST_F(LibrarySignatureTest, ALibraryWithoutSignatureOrUnreadableIsRefused)
{
    EXPECT_EQ(VerifyLibrarySignature(library, SigningTest::Pem(chain.root), std::span<const AcceptedSigner>(&accepted, 1)),
              Status::NoSignatureFile);
    // A directory under the signature's name exists but cannot be read as a file, which separates
    // this status from the missing file above.
    std::filesystem::create_directory(library + ".sig");
    EXPECT_EQ(VerifyLibrarySignature(library, SigningTest::Pem(chain.root), std::span<const AcceptedSigner>(&accepted, 1)),
              Status::SignatureUnreadable);
    // Has to go before VerifyFile can write a regular file at the same path.
    std::filesystem::remove(library + ".sig");

    const std::vector<uint8_t> signature = chain.Sign(FakeLibrary);
    // The signature was made beforehand and is valid, so the missing library is all that is left
    // to fail.
    std::filesystem::remove(library);
    EXPECT_EQ(VerifyFile(signature), Status::LibraryUnreadable);
}

TEST_F(LibrarySignatureTest, AnAlteredLibraryIsRefused)
{
    std::vector<uint8_t> altered = FakeLibrary;
    const std::vector<uint8_t> signature = chain.Sign(FakeLibrary);
    // Flips one bit and keeps the length: the last byte goes from 3 to 2.
    altered.back() ^= 1;
    WriteFile(library, altered);
    EXPECT_EQ(VerifyFile(signature), Status::SignatureMismatch);
    altered = FakeLibrary;
    // The signed bytes are all intact here and one more follows them, so the signature must cover
    // the length as well.
    altered.push_back(0);
    WriteFile(library, altered);
    EXPECT_EQ(VerifyFile(signature), Status::SignatureMismatch);
}

TEST_F(LibrarySignatureTest, CutPaddedAndOversizedSignaturesAreRefused)
{
    const std::vector<uint8_t> signature = chain.Sign(FakeLibrary);
    // One missing byte at the end is enough to be refused.
    std::vector<uint8_t> cut(signature.begin(), signature.end() - 1);
    EXPECT_EQ(VerifyFile(cut), Status::MalformedSignature);
    cut.resize(signature.size() / 2);
    EXPECT_EQ(VerifyFile(cut), Status::MalformedSignature);
    EXPECT_EQ(VerifyFile({}), Status::MalformedSignature);

    std::vector<uint8_t> padded = signature;
    // The whole signature is present with one byte after it, so parsing must also insist that
    // nothing is left over.
    padded.push_back(0);
    EXPECT_EQ(VerifyFile(padded), Status::MalformedSignature);

    // Read up to the limit, refused unread past it.
    padded.resize(LibrarySignatureMaximumSize, 0);
    EXPECT_EQ(VerifyFile(padded), Status::MalformedSignature);
    padded.push_back(0);
    EXPECT_EQ(VerifyFile(padded), Status::SignatureTooLarge);
    // The entry point for bytes in memory keeps the same limit as the one that reads files.
    EXPECT_EQ(VerifyLibrarySignatureBytes(padded, FakeLibrary, SigningTest::Pem(chain.root),
                                          std::span<const AcceptedSigner>(&accepted, 1)),
              Status::SignatureTooLarge);
}

TEST_F(LibrarySignatureTest, AFourCertificateChainIsRefused)
{
    const Identity second = MakeIdentity("Test Intermediate 2", &chain.intermediate);
    const Identity leaf = MakeIdentity("Test Vendor", &second, {.role = Role::Signer});
    const Identity* signers[] = {&leaf};
    // The signer's own certificate counts too, so the leaf and these three make four.
    const Identity* extra[] = {&second, &chain.intermediate, &chain.root};
    EXPECT_EQ(VerifyFile(SigningTest::Sign(signers, extra, FakeLibrary)), Status::NotThreeCertificates);

    // The standard chain with one more certificate beside it.
    const Identity* padded[] = {&chain.intermediate, &chain.root, &second};
    const Identity* standardSigner[] = {&chain.leaf};
    EXPECT_EQ(VerifyFile(SigningTest::Sign(standardSigner, padded, FakeLibrary)), Status::NotThreeCertificates);

    // Leaf and intermediate without the root make two: the number must be exactly three, not at
    // most three.
    const Identity* shortChain[] = {&chain.intermediate};
    EXPECT_EQ(VerifyFile(SigningTest::Sign(standardSigner, shortChain, FakeLibrary)), Status::NotThreeCertificates);
}

TEST_F(LibrarySignatureTest, ASelfSignedCertificateBelowTheRootIsRefused)
{
    // A self-signed leaf carried with the real intermediate and root.
    const Identity selfSignedLeaf = MakeIdentity("Test Vendor", nullptr, {.role = Role::Signer});
    const Identity* leafSigner[] = {&selfSignedLeaf};
    // With the leaf this makes three certificates, so the self-signed leaf is what gets refused
    // and not their number.
    const Identity* extra[] = {&chain.intermediate, &chain.root};
    EXPECT_EQ(VerifyFile(SigningTest::Sign(leafSigner, extra, FakeLibrary)), Status::SelfSignedBelowRoot);

    // A leaf under a self-signed intermediate, which the root never issued.
    const Identity selfSignedIntermediate = MakeIdentity("Test Intermediate", nullptr);
    // Properly issued by its intermediate, so the fault lies one level up and shows that the rule
    // covers the middle certificate too.
    const Identity leaf = MakeIdentity("Test Vendor", &selfSignedIntermediate, {.role = Role::Signer});
    const Identity* signer[] = {&leaf};
    const Identity* carried[] = {&selfSignedIntermediate, &chain.root};
    EXPECT_EQ(VerifyFile(SigningTest::Sign(signer, carried, FakeLibrary)), Status::SelfSignedBelowRoot);
}

TEST_F(LibrarySignatureTest, TwoSignersAreRefused)
{
    const Identity second = MakeIdentity("Test Vendor", &chain.intermediate, {.role = Role::Signer});
    // Two signer certificates and two carried ones make four, yet the expected status is
    // NotOneSigner: the signers are counted before the certificates are.
    const Identity* signers[] = {&chain.leaf, &second};
    const Identity* extra[] = {&chain.intermediate, &chain.root};
    EXPECT_EQ(VerifyFile(SigningTest::Sign(signers, extra, FakeLibrary)), Status::NotOneSigner);
}

TEST_F(LibrarySignatureTest, AChainNotEndingInTheAnchorIsRefusedWhateverItsNames)
{
    // Same names throughout, other keys: only the anchor makes a root trusted.
    const SigningTest::StandardChain impostor;
    // The impostor's signature is consistent in itself and bears the accepted names, so comparing
    // names alone would let it through.
    EXPECT_EQ(VerifyFile(impostor.Sign(FakeLibrary)), Status::RootNotTrustAnchor);
    EXPECT_EQ(VerifyFile(chain.Sign(FakeLibrary), impostor.root, std::span<const AcceptedSigner>(&accepted, 1)),
              Status::RootNotTrustAnchor);

    // The impostor's intermediate did not issue the real leaf.
    const Identity* signer[] = {&chain.leaf};
    // This intermediate has the name that the leaf gives as its issuer but another key. A link
    // must therefore be proved by the issuer's signature and not by matching names.
    const Identity* extra[] = {&impostor.intermediate, &chain.root};
    EXPECT_EQ(VerifyFile(SigningTest::Sign(signer, extra, FakeLibrary)), Status::ChainBroken);
}

TEST_F(LibrarySignatureTest, AChainThatDoesNotVerifyIsRefused)
{
    struct Case {
        const char* name;
        SigningTest::CertificateOptions intermediate;
        SigningTest::CertificateOptions leaf;
    };
    // Both chains have three certificates, the right names and the real root. What fails is the
    // validity of a certificate itself: a leaf whose period has already ended, or an issuer not
    // marked as an authority.
    const Case cases[] = {
        {"expired leaf", {}, {.role = Role::Signer, .validDays = -1}},
        {"intermediate not an authority", {.markedAuthority = false}, {.role = Role::Signer}},
    };
    for (const Case& c : cases) {
        const Identity intermediate = MakeIdentity("Test Intermediate", &chain.root, c.intermediate);
        const Identity leaf = MakeIdentity("Test Vendor", &intermediate, c.leaf);
        const Identity* signer[] = {&leaf};
        const Identity* extra[] = {&intermediate, &chain.root};
        EXPECT_EQ(VerifyFile(SigningTest::Sign(signer, extra, FakeLibrary)), Status::ChainNotTrusted) << c.name;
    }
}

TEST_F(LibrarySignatureTest, ASignatureThatIsNotDetachedOrAnAnchorThatIsNotPemIsRefused)
{
    const Identity* signer[] = {&chain.leaf};
    const Identity* extra[] = {&chain.intermediate, &chain.root};
    // The signature carries the library's content inside it. It is refused for that alone,
    // although the signer and the chain are the standard ones.
    EXPECT_EQ(VerifyFile(SigningTest::Sign(signer, extra, FakeLibrary, SigningTest::SignFlags::EmbeddedContent)),
              Status::NotDetached);

    const std::vector<uint8_t> signature = chain.Sign(FakeLibrary);
    // Written directly because VerifyFile takes an identity and turns it into a complete PEM text,
    // while this test needs anchors that are broken as text.
    WriteFile(library + ".sig", signature);
    std::string pem = SigningTest::Pem(chain.root);
    // The cut text stops halfway and so lacks its closing line. The signature beside the library
    // is valid, so only the anchor can cause the refusal.
    for (const std::string& anchor : {std::string(), pem.substr(0, pem.size() / 2), std::string("not a certificate")})
        EXPECT_EQ(VerifyLibrarySignature(library, anchor, std::span<const AcceptedSigner>(&accepted, 1)),
                  Status::TrustAnchorUnreadable);
}

}  // namespace
