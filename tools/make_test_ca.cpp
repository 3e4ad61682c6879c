// make_test_ca DIR: writes a fresh certificate authority (ca.pem) and a server certificate signed by
// it (server.pem, server.key) for localhost, 127.0.0.1 and marrowby.test. Local runs and tests
// serve TLS with them and trust only ca.pem; the authority's own key is never written, so nothing
// else can ever be signed by it.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Gives null on failure, which main checks for both keys at once.
EVP_PKEY* make_key() { return EVP_EC_gen("P-256"); }

// Builds an extension from OpenSSL's configuration text, such as "critical,CA:FALSE". The context
// names issuer and subject, which "hash" and "keyid:always" need to find the keys they refer to.
bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy (-1 appends it), so ext is freed here whether or not that worked.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Gives an unsigned certificate that the caller owns. Issuer, extensions and signature are left to
// main, since they differ between the authority and the server.
X509* make_cert(EVP_PKEY* key, const char* common_name, long days) {
    X509* cert = X509_new();
    if (!cert) return nullptr;
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial within 16 bytes in DER, where a set top bit would need
    // a leading zero byte to stay positive.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Valid from a day ago, so a clock a little behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), days * 24L * 3600);
    X509_set_pubkey(cert, key);
    // This is the certificate's own name object, so the entries change it in place and it is not
    // freed here.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Marrowby local test"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                               0);
    return cert;
}

// Writes the key when one is given, otherwise the certificate. The key goes out unencrypted, as no
// cipher or passphrase is passed.
bool write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok =
        key ? PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 : PEM_write_X509(f, cert) == 1;
    // fclose stands first so that it runs even after a failed write; its result counts because
    // buffered bytes may fail only then.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_ca DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "make_test_ca: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    EVP_PKEY* ca_key = make_key();
    EVP_PKEY* server_key = make_key();
    if (!ca_key || !server_key) {
        std::fprintf(stderr, "make_test_ca: key generation failed\n");
        return 1;
    }
    X509* ca = make_cert(ca_key, "Marrowby local test authority", 3650);
    bool ok = ca != nullptr;
    // Issuer equals subject: the authority signs itself. From here each step runs only if the ones
    // before it worked.
    ok = ok && X509_set_issuer_name(ca, X509_get_subject_name(ca)) == 1;
    // pathlen:0 lets this authority sign end certificates but no further authority below it.
    ok = ok && add_extension(ca, ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    ok = ok && add_extension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    ok = ok && add_extension(ca, ca, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the names and extensions set above.
    // X509_sign returns the signature's length, so success is above zero.
    ok = ok && X509_sign(ca, ca_key, EVP_sha256()) > 0;

    X509* server = ok ? make_cert(server_key, "marrowby.test", 825) : nullptr;
    ok = ok && server != nullptr;
    ok = ok && X509_set_issuer_name(server, X509_get_subject_name(ca)) == 1;
    ok = ok && add_extension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
    ok = ok && add_extension(server, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    ok = ok && add_extension(server, ca, NID_ext_key_usage, "serverAuth");
    // TLS clients match the host against these names, so a new local host name has to be added
    // here.
    ok = ok && add_extension(server, ca, NID_subject_alt_name, "DNS:localhost,DNS:marrowby.test,IP:127.0.0.1");
    ok = ok && add_extension(server, ca, NID_subject_key_identifier, "hash");
    // Taken from the authority's subject key identifier, which must therefore already be on ca.
    ok = ok && add_extension(server, ca, NID_authority_key_identifier, "keyid:always");
    ok = ok && X509_sign(server, ca_key, EVP_sha256()) > 0;

    const std::string key_path = dir + "/server.key";
    // The umask applies only when a file is created; an old key file would keep its wider
    // permissions if it were merely overwritten.
    std::filesystem::remove(key_path, ec);
    // The key file is private from its first byte.
    const mode_t old_mask = ::umask(077);
    ok = ok && write_pem(key_path, nullptr, server_key);
    ::umask(old_mask);
    ok = ok && write_pem(dir + "/server.pem", server, nullptr);
    ok = ok && write_pem(dir + "/ca.pem", ca, nullptr);

    // The free functions accept null, so one exit path serves success and failure alike.
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);
    if (!ok) {
        std::fprintf(stderr, "make_test_ca: could not write the certificates to %s\n", dir.c_str());
        return 1;
    }
    std::printf("make_test_ca: wrote ca.pem, server.pem and server.key to %s\n", dir.c_str());
    return 0;
}
