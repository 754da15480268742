/*
 * Decides whether a detached CMS signature over a content stream comes from an accepted signer
 * whose certificates lead to one given trust anchor. The checks run in a fixed order and the first
 * that fails gives the status: size, anchor, parsing, shape of the signature, order of the
 * certificates, anchor match, chain verification, names, and last the signature over the content.
 * The later steps share one leaf-first array of certificates, which only borrows them from the
 * stack that CheckSignatureOverContent owns. The content is not read until the other checks have
 * passed.
 */
#include "platform/trust/signature_check.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <memory>
#include <string>

namespace {

// One deleter serves the OpenSSL types held here, so an early return releases what was taken. The
// stack version also drops a reference to each certificate in it, so a stack held this way must
// own its elements.
struct OpenSslFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
    void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
template <class T>
using Owned = std::unique_ptr<T, OpenSslFree>;

// OpenSSL leaves the reasons of a refusal on the thread's error queue; the status says them.
struct ErrorQueueClearer {
    ~ErrorQueueClearer() { ERR_clear_error(); }
};

Owned<X509> ReadTrustAnchor(std::string_view pem)
{
    // BIO_new_mem_buf takes an int and treats a negative length as a request to measure the text
    // up to a zero byte, which a string view need not have.
    if (pem.size() > INT_MAX)
        return nullptr;
    Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return nullptr;
    return Owned<X509>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// The whole input must be one DER structure: trailing bytes are as corrupt as missing ones.
Owned<CMS_ContentInfo> ReadCms(std::span<const uint8_t> der)
{
    const unsigned char* cursor = der.data();
    // The parser moves cursor just past what it read: given 100 bytes holding a structure of 98,
    // it stops at 98 and the comparison below refuses the input.
    Owned<CMS_ContentInfo> cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    if (!cms || cursor != der.data() + der.size())
        return nullptr;
    return cms;
}

// The first common name of a certificate name; empty when it has none or it cannot be
// converted.
std::string CommonName(const X509_NAME* name)
{
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0)
        return {};
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return {};
    // The length comes from the conversion, so a zero byte inside the name stays part of the text
    // and cannot cut it short in a comparison.
    std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

// Subject and issuer must both be equal at all three levels, leaf first; one difference refuses
// this entry.
bool NamesMatch(const AcceptedSigner& signer, const std::array<X509*, 3>& chain)
{
    for (size_t level = 0; level < chain.size(); ++level) {
        if (CommonName(X509_get_subject_name(chain[level])) != signer.levels[level].subject ||
            CommonName(X509_get_issuer_name(chain[level])) != signer.levels[level].issuer)
            return false;
    }
    return true;
}

// The certificate among certificates, other than those excluded, that issued child; null
// when none did.
X509* IssuerOf(X509* child, STACK_OF(X509) * certificates, X509* excludedA, X509* excludedB)
{
    for (int index = 0; index < sk_X509_num(certificates); ++index) {
        X509* candidate = sk_X509_value(certificates, index);
        // X509_check_issued compares names and key identifiers but verifies no signature, so a
        // match is only a candidate that ChainVerifies must still prove.
        if (candidate != excludedA && candidate != excludedB && X509_check_issued(candidate, child) == X509_V_OK)
            return candidate;
    }
    return nullptr;
}

// Orders the three carried certificates leaf first into chain.
LibrarySignatureStatus OrderChain(CMS_SignerInfo* signer, STACK_OF(X509) * certificates, std::array<X509*, 3>& chain)
{
    chain = {};
    for (int index = 0; index < sk_X509_num(certificates) && !chain[0]; ++index) {
        // The signer entry identifies its certificate by issuer and serial number or by key
        // identifier, so the order in which the certificates are carried does not matter.
        if (CMS_SignerInfo_cert_cmp(signer, sk_X509_value(certificates, index)) == 0)
            chain[0] = sk_X509_value(certificates, index);
    }
    if (!chain[0])
        return LibrarySignatureStatus::SignerCertificateMissing;
    for (size_t level = 0; level < 2; ++level) {
        // With 0 the self-signature itself is not verified. Only leaf and intermediate are tested;
        // the third certificate is settled by the caller's comparison with the anchor.
        const int selfSigned = X509_self_signed(chain[level], 0);
        if (selfSigned < 0)
            return LibrarySignatureStatus::ChainNotTrusted;
        if (selfSigned == 1)
            return LibrarySignatureStatus::SelfSignedBelowRoot;
        // Level 0 searches all but the leaf, level 1 all but the leaf and the intermediate, so no
        // certificate fills two places.
        chain[level + 1] = IssuerOf(chain[level], certificates, chain[0], level == 1 ? chain[1] : nullptr);
        if (!chain[level + 1])
            return LibrarySignatureStatus::ChainBroken;
    }
    return LibrarySignatureStatus::Accepted;
}

// Verifies leaf and intermediate up to the anchor as the only trusted certificate. The
// default verification makes no revocation check.
bool ChainVerifies(const std::array<X509*, 3>& chain, X509* anchor)
{
    Owned<X509_STORE> store(X509_STORE_new());
    Owned<X509_STORE_CTX> context(X509_STORE_CTX_new());
    Owned<STACK_OF(X509)> untrusted(sk_X509_new_null());
    // The untrusted stack frees its elements, so it receives a copy of the intermediate; chain[1]
    // itself still belongs to the caller's stack.
    if (!store || !context || !untrusted || X509_STORE_add_cert(store.get(), anchor) != 1 ||
        !sk_X509_push(untrusted.get(), X509_dup(chain[1])))
        return false;
    if (X509_STORE_CTX_init(context.get(), store.get(), chain[0], untrusted.get()) != 1)
        return false;
    X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_X509_STRICT);
    if (X509_verify_cert(context.get()) != 1)
        return false;
    STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get());
    // The verifier builds a path of its own. It must equal the ordered chain, or the names checked
    // later could belong to certificates other than the verified ones.
    if (sk_X509_num(built) != 3)
        return false;
    for (int level = 0; level < 3; ++level) {
        if (X509_cmp(sk_X509_value(built, level), chain[static_cast<size_t>(level)]) != 0)
            return false;
    }
    return true;
}

}  // namespace

LibrarySignatureStatus CheckSignatureOverContent(std::span<const uint8_t> signature, BIO& content,
                                                 std::string_view trustAnchorPem,
                                                 std::span<const AcceptedSigner> accepted)
{
    // Declared first and so destroyed last: errors raised while the objects below are released are
    // cleared too.
    const ErrorQueueClearer clearer;
    if (signature.size() > LibrarySignatureMaximumSize)
        return LibrarySignatureStatus::SignatureTooLarge;
    const Owned<X509> anchor = ReadTrustAnchor(trustAnchorPem);
    if (!anchor)
        return LibrarySignatureStatus::TrustAnchorUnreadable;
    const Owned<CMS_ContentInfo> cms = ReadCms(signature);
    if (!cms)
        return LibrarySignatureStatus::MalformedSignature;
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return LibrarySignatureStatus::NotSignedData;
    if (CMS_is_detached(cms.get()) != 1)
        return LibrarySignatureStatus::NotDetached;
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (sk_CMS_SignerInfo_num(signers) != 1)
        return LibrarySignatureStatus::NotOneSigner;
    const Owned<STACK_OF(X509)> certificates(CMS_get1_certs(cms.get()));
    // Without any certificates the stack is null, for which sk_X509_num answers -1, so that case
    // is refused here as well.
    if (sk_X509_num(certificates.get()) != 3)
        return LibrarySignatureStatus::NotThreeCertificates;

    std::array<X509*, 3> chain;
    const LibrarySignatureStatus order = OrderChain(sk_CMS_SignerInfo_value(signers, 0), certificates.get(), chain);
    if (order != LibrarySignatureStatus::Accepted)
        return order;
    if (X509_cmp(chain[2], anchor.get()) != 0)
        return LibrarySignatureStatus::RootNotTrustAnchor;
    if (!ChainVerifies(chain, anchor.get()))
        return LibrarySignatureStatus::ChainNotTrusted;
    bool named = false;
    // An empty accepted list leaves named false and ends in NameMismatch.
    for (const AcceptedSigner& signer : accepted)
        named = named || NamesMatch(signer, chain);
    if (!named)
        return LibrarySignatureStatus::NameMismatch;

    // OpenSSL 3.0 copies a memory stream into a temporary one that it loses when the signature
    // names a digest it cannot start; behind a buffer the content is read in place.
    const Owned<BIO> buffered(BIO_new(BIO_f_buffer()));
    if (!buffered)
        return LibrarySignatureStatus::LibraryUnreadable;
    BIO_push(buffered.get(), &content);
    // The chain is checked above; here only that the signer's key signed these bytes.
    const int verified =
        CMS_verify(cms.get(), nullptr, nullptr, buffered.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
    // The caller owns content; unlinking it keeps it from pointing at the buffer that is freed on
    // return.
    BIO_pop(buffered.get());
    return verified == 1 ? LibrarySignatureStatus::Accepted : LibrarySignatureStatus::SignatureMismatch;
}
