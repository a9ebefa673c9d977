/*
 * Builds a self-signed X.509 certificate on a new P-256 key with OpenSSL and gives both out as PEM
 * text, or the certificate as a file. The constructor fills in validity, key, names and extensions
 * before it signs, because the signature covers all of them. The object owns the key and the
 * certificate until its destructor frees them.
 */
#include "support/test_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace twtest {

namespace {

// Takes over the BIO and frees it. `data` points into the BIO's own buffer, so the text is copied
// out first.
std::string drain(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n > 0 ? n : 0));
  BIO_free(bio);
  return out;
}

}  // namespace

TestCertificate::TestCertificate(std::vector<std::string> altNames) {
  if (altNames.empty()) throw std::invalid_argument("TestCertificate: no name");
  key_ = EVP_EC_gen("P-256");
  cert_ = X509_new();
  if (!key_ || !cert_) {
    X509_free(cert_);
    EVP_PKEY_free(key_);
    throw std::runtime_error("TestCertificate: cannot make a key");
  }
  // Versions count from zero in the encoding: 2 means version 3, the one that allows extensions.
  X509_set_version(cert_, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert_), 24 * 3600);
  X509_set_pubkey(cert_, key_);
  const std::string& first = altNames.front();
  const std::string cn = first.substr(first.find(':') + 1);
  X509_NAME* name = X509_get_subject_name(cert_);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert_, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
  std::string alt;
  for (const std::string& n : altNames) alt += (alt.empty() ? "" : ",") + n;
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, alt.c_str()},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) X509_add_ext(cert_, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
  }
  if (!X509_sign(cert_, key_, EVP_sha256())) {
    X509_free(cert_);
    EVP_PKEY_free(key_);
    throw std::runtime_error("TestCertificate: cannot sign");
  }
}

TestCertificate::~TestCertificate() {
  X509_free(cert_);
  EVP_PKEY_free(key_);
}

std::string TestCertificate::certificatePem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert_);
  return drain(bio);
}

std::string TestCertificate::keyPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr);
  return drain(bio);
}

bool TestCertificate::writeCertificate(const std::string& file) const {
  FILE* f = std::fopen(file.c_str(), "w");
  if (!f) return false;
  bool ok = PEM_write_X509(f, cert_) == 1;
  // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
  // write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace twtest
