// A throw-away self-signed certificate for 127.0.0.1, written as PEM files
// into a fresh temporary folder, for local HTTPS servers in tests.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace orv::testing_support {

// The constructor does all the work: it makes a uniquely named folder under the system temporary
// directory, fills in both paths and calls generate, which throws std::runtime_error on any
// OpenSSL or file failure. The destructor removes the folder and everything in it, ignoring
// errors. Copying is deleted so that only one object owns and removes the folder.
struct TestCertificate {
  std::filesystem::path folder;
  std::filesystem::path certificate;  // also the CA file that trusts it
  std::filesystem::path key;

  TestCertificate() {
    std::random_device device;
    folder = std::filesystem::temp_directory_path() /
             ("orv-tls-" + std::to_string(device()) + std::to_string(device()));
    std::filesystem::create_directories(folder);
    certificate = folder / "cert.pem";
    key = folder / "key.pem";
    generate();
  }
  ~TestCertificate() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

 private:
  // Builds one X509v3 extension from OpenSSL's configuration-string syntax, with the certificate
  // as both issuer and subject, so that "hash" can take the subject key identifier from the
  // certificate's own public key. Throws if the string is refused.
  static void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("certificate extension");
    // X509_add_ext keeps its own copy, so the local extension is freed right after.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }

  void generate() {
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    if (!pkey) throw std::runtime_error("key generation failed");
    X509* cert = X509_new();
    // The value 2 means an X.509 v3 certificate, which the extensions below need.
    X509_set_version(cert, 2);
    // Masking to 31 bits keeps the serial number positive.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::random_device()() & 0x7FFFFFFF));
    // The certificate is valid from one hour in the past to one day ahead, so a small clock
    // difference does not make it not-yet-valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, pkey);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer equals subject, so the certificate is self-signed. CA:TRUE and keyCertSign let a
    // client use the same file as its trust anchor, and the IP address entry matches connections
    // to 127.0.0.1.
    X509_set_issuer_name(cert, name);
    add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1");
    add_extension(cert, NID_subject_key_identifier, "hash");
    if (!X509_sign(cert, pkey, EVP_sha256())) throw std::runtime_error("signing failed");

    FILE* key_file = std::fopen(key.c_str(), "wb");
    FILE* cert_file = std::fopen(certificate.c_str(), "wb");
    // The && chain means the PEM writes run only when both files opened. Handles and OpenSSL
    // objects are released before the failure is thrown.
    const bool written = key_file && cert_file &&
                         PEM_write_PrivateKey(key_file, pkey, nullptr, nullptr, 0, nullptr, nullptr) &&
                         PEM_write_X509(cert_file, cert);
    if (key_file) std::fclose(key_file);
    if (cert_file) std::fclose(cert_file);
    X509_free(cert);
    EVP_PKEY_free(pkey);
    if (!written) throw std::runtime_error("writing the certificate failed");
  }
};

}  // namespace orv::testing_support
