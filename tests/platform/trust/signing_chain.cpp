/*
 * Builds throwaway X.509 identities with OpenSSL and signs bytes with them as CMS messages.
 * MakeIdentity pairs a fresh key with a certificate that is signed by the issuer's key, or by its
 * own when no issuer is given, so a chain has to be made from the root downwards. Sign then takes
 * signing identities and extra certificates and returns DER bytes, while StandardChain wires three
 * identities together for the common case. Failed OpenSSL steps that go through Require surface as
 * exceptions naming the step.
 */
#include "tests/platform/trust/signing_chain.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ostream>
#include <stdexcept>

void PrintTo(LibrarySignatureStatus status, std::ostream* out) { *out << LibrarySignatureStatusName(status); }

namespace SigningTest {

void OpenSslFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void OpenSslFree::operator()(X509* certificate) const { X509_free(certificate); }

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

void Require(bool done, const char* what)
{
    if (!done)
        throw std::runtime_error(what);
}

// The context gives OpenSSL both certificates, because identifier extensions are computed from
// them rather than from the value text. X509_add_ext stores a copy, so the extension made here is
// still this function's to free.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Require(extension != nullptr, "extension");
    Require(X509_add_ext(certificate, extension, -1) == 1, "add extension");
    X509_EXTENSION_free(extension);
}

// CMS names a signer by issuer and serial number by default, so two certificates from one issuer
// need different serials to be told apart.
int64_t NextSerial()
{
    static int64_t serial = 1;
    return serial++;
}

}  // namespace

Identity MakeIdentity(const std::string& commonName, const Identity* issuer, CertificateOptions options)
{
    Identity made;
    made.key.reset(EVP_EC_gen("P-256"));
    Require(made.key != nullptr, "key");
    made.certificate.reset(X509_new());
    X509* certificate = made.certificate.get();
    Require(X509_set_version(certificate, X509_VERSION_3) == 1, "version");
    Require(ASN1_INTEGER_set_int64(X509_get_serialNumber(certificate), NextSerial()) == 1, "serial");
    const long day = 24 * 60 * 60;
    // An expired certificate must also have started in the past: validDays of -5 gives a window
    // from 15 days ago to 5 days ago. Otherwise the start is one day back, so the certificate is
    // already valid when made.
    const long validFrom = options.validDays < 0 ? (options.validDays - 10) * day : -day;
    Require(X509_gmtime_adj(X509_getm_notBefore(certificate), validFrom) != nullptr, "not before");
    Require(X509_gmtime_adj(X509_getm_notAfter(certificate), options.validDays * day) != nullptr, "not after");
    X509_NAME* subject = X509_get_subject_name(certificate);
    Require(X509_NAME_add_entry_by_NID(subject, NID_commonName, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
            "name");
    X509* issuerCertificate = issuer ? issuer->certificate.get() : certificate;
    // The subject has to be filled in before this: a self-signed certificate copies its own
    // subject as issuer.
    Require(X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate)) == 1, "issuer");
    Require(X509_set_pubkey(certificate, made.key.get()) == 1, "public key");

    // The key hash needs the public key set above, and the authority identifier below is read from
    // the issuer's subject identifier. When self-signed, that is this same certificate, so the
    // order matters.
    AddExtension(certificate, issuerCertificate, NID_subject_key_identifier, "hash");
    AddExtension(certificate, issuerCertificate, NID_authority_key_identifier, "keyid:always");
    if (options.role == Role::Authority) {
        AddExtension(certificate, issuerCertificate, NID_basic_constraints,
                     options.markedAuthority ? "critical,CA:TRUE" : "critical,CA:FALSE");
        if (options.markedAuthority)
            AddExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(certificate, issuerCertificate, NID_key_usage, "critical,digitalSignature");
    }
    EVP_PKEY* signingKey = issuer ? issuer->key.get() : made.key.get();
    // Signing comes last because the signature covers the names, dates, key and extensions; a
    // later change would invalidate it.
    Require(X509_sign(certificate, signingKey, EVP_sha256()) > 0, "certificate signature");
    return made;
}

std::string Pem(const Identity& identity)
{
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    Require(PEM_write_bio_X509(bio.get(), identity.certificate.get()) == 1, "pem");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The memory belongs to the BIO and has no terminator, so it is copied by length before the
    // BIO is freed.
    return std::string(data, static_cast<size_t>(size));
}

std::vector<uint8_t> Sign(std::span<const Identity* const> signers, std::span<const Identity* const> extra,
                          std::span<const uint8_t> content, SignFlags flags)
{
    // CMS_PARTIAL leaves the structure open so that signers and certificates can be added before
    // CMS_final digests the content and signs. CMS_BINARY keeps the bytes from being translated as
    // text.
    const unsigned int cmsFlags =
        CMS_BINARY | CMS_PARTIAL | (flags == SignFlags::Detached ? CMS_DETACHED : 0u);
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, cmsFlags);
    Require(cms != nullptr, "cms");
    for (const Identity* signer : signers)
        Require(CMS_add1_signer(cms, signer->certificate.get(), signer->key.get(), EVP_sha256(), CMS_BINARY) != nullptr,
                "signer");
    for (const Identity* certificate : extra)
        Require(CMS_add1_cert(cms, certificate->certificate.get()) == 1, "certificate");
    const std::unique_ptr<BIO, BioFree> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    Require(CMS_final(cms, data.get(), nullptr, cmsFlags) == 1, "final");
    // A null pointer makes OpenSSL allocate the output buffer, which is released once copied into
    // the vector.
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(cms, &der);
    CMS_ContentInfo_free(cms);
    Require(size > 0, "der");
    std::vector<uint8_t> bytes(der, der + size);
    OPENSSL_free(der);
    return bytes;
}

// Members initialise in declaration order, so each issuer exists before the identity it signs.
StandardChain::StandardChain()
    : root(MakeIdentity("Test Root", nullptr)),
      intermediate(MakeIdentity("Test Intermediate", &root)),
      leaf(MakeIdentity("Test Vendor", &intermediate, {.role = Role::Signer}))
{
}

std::vector<uint8_t> StandardChain::Sign(std::span<const uint8_t> content) const
{
    const Identity* signers[] = {&leaf};
    const Identity* extra[] = {&intermediate, &root};
    // The qualifier is needed, as the member function's name hides the namespace's Sign.
    return SigningTest::Sign(signers, extra, content);
}

AcceptedSigner StandardNames()
{
    // Pairs run from leaf to root, each a name followed by its issuer's; the root repeats its own.
    // They must match the names given in StandardChain's constructor.
    return {{{{"Test Vendor", "Test Intermediate"}, {"Test Intermediate", "Test Root"}, {"Test Root", "Test Root"}}}};
}

}  // namespace SigningTest
