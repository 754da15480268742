/*
 * Gathers a detached signature and the library bytes it should cover, then leaves the verdict to
 * CheckSignatureOverContent. VerifyLibrarySignature takes both from disk,
 * VerifyLibrarySignatureBytes from memory; each wraps the library in an OpenSSL BIO, so one check
 * serves both. Input that cannot be read or opened ends the call with its own status before that
 * check runs.
 */
#include "platform/trust/library_signature.h"

#include <openssl/bio.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/trust/signature_check.h"

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen does not lead to
// fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// Reads the signature file whole, refusing it once it passes the size limit (one byte more is
// read to tell a file of exactly the limit from a longer one).
LibrarySignatureStatus ReadSignatureFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return errno == ENOENT ? LibrarySignatureStatus::NoSignatureFile : LibrarySignatureStatus::SignatureUnreadable;
    bytes.resize(LibrarySignatureMaximumSize + 1);
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // A short count from fread can mean end of file or a failure; ferror tells them apart, so it
    // is asked before the count is used.
    if (std::ferror(file.get()))
        return LibrarySignatureStatus::SignatureUnreadable;
    // The limit is 65536 and the buffer holds 65537 bytes, so only a longer file can fill it to
    // the last byte.
    if (read > LibrarySignatureMaximumSize)
        return LibrarySignatureStatus::SignatureTooLarge;
    bytes.resize(read);
    // Accepted here says only that the bytes were read; nothing has been verified yet.
    return LibrarySignatureStatus::Accepted;
}

}  // namespace

const char* LibrarySignatureStatusName(LibrarySignatureStatus status)
{
    // There is no default case, so compilers that warn about unhandled enumerators can point out a
    // status added without a name.
    switch (status) {
    case LibrarySignatureStatus::Accepted: return "Accepted";
    case LibrarySignatureStatus::NoSignatureFile: return "NoSignatureFile";
    case LibrarySignatureStatus::SignatureUnreadable: return "SignatureUnreadable";
    case LibrarySignatureStatus::SignatureTooLarge: return "SignatureTooLarge";
    case LibrarySignatureStatus::LibraryUnreadable: return "LibraryUnreadable";
    case LibrarySignatureStatus::TrustAnchorUnreadable: return "TrustAnchorUnreadable";
    case LibrarySignatureStatus::MalformedSignature: return "MalformedSignature";
    case LibrarySignatureStatus::NotSignedData: return "NotSignedData";
    case LibrarySignatureStatus::NotDetached: return "NotDetached";
    case LibrarySignatureStatus::NotOneSigner: return "NotOneSigner";
    case LibrarySignatureStatus::NotThreeCertificates: return "NotThreeCertificates";
    case LibrarySignatureStatus::SignerCertificateMissing: return "SignerCertificateMissing";
    case LibrarySignatureStatus::SelfSignedBelowRoot: return "SelfSignedBelowRoot";
    case LibrarySignatureStatus::ChainBroken: return "ChainBroken";
    case LibrarySignatureStatus::RootNotTrustAnchor: return "RootNotTrustAnchor";
    case LibrarySignatureStatus::ChainNotTrusted: return "ChainNotTrusted";
    case LibrarySignatureStatus::NameMismatch: return "NameMismatch";
    case LibrarySignatureStatus::SignatureMismatch: return "SignatureMismatch";
    }
    return "Unknown";
}

LibrarySignatureStatus VerifyLibrarySignature(const std::string& libraryPath, std::string_view trustAnchorPem,
                                              std::span<const AcceptedSigner> accepted)
{
    std::vector<uint8_t> signature;
    // The signature is read first, so when both files are missing the answer is NoSignatureFile.
    const LibrarySignatureStatus read = ReadSignatureFile(libraryPath + ".sig", signature);
    if (read != LibrarySignatureStatus::Accepted)
        return read;
    // The library is streamed through the digest: it may be far larger than its signature.
    const std::unique_ptr<BIO, BioFree> library(BIO_new_file(libraryPath.c_str(), "rb"));
    if (!library)
        return LibrarySignatureStatus::LibraryUnreadable;
    return CheckSignatureOverContent(signature, *library, trustAnchorPem, accepted);
}

LibrarySignatureStatus VerifyLibrarySignatureBytes(std::span<const uint8_t> signature,
                                                   std::span<const uint8_t> library, std::string_view trustAnchorPem,
                                                   std::span<const AcceptedSigner> accepted)
{
    // BIO_new_mem_buf takes its length as an int, so a longer span could not be passed on whole.
    if (library.size() > INT_MAX)
        return LibrarySignatureStatus::LibraryUnreadable;
    // A memory stream refuses a null buffer, which an empty span may hold.
    const void* bytes = library.empty() ? static_cast<const void*>("") : library.data();
    // The BIO reads the caller's buffer in place without copying it, so the span must stay valid
    // until the check returns.
    const std::unique_ptr<BIO, BioFree> content(BIO_new_mem_buf(bytes, static_cast<int>(library.size())));
    if (!content)
        return LibrarySignatureStatus::LibraryUnreadable;
    return CheckSignatureOverContent(signature, *content, trustAnchorPem, accepted);
}
