/*
 * Makes, loads, saves and checks a self-signed P-256 certificate with its key, and sets up TLS
 * server contexts from it. A Certificate owns both OpenSSL objects from the moment they are made
 * or read until its destructor frees them. serverCertificate ties the parts together: it loads the
 * pair kept in the folder, returns it if the dates and the address still fit, and otherwise builds
 * a new pair and writes the key first, then the certificate. makeServerContext takes whichever
 * Certificate results.
 */
#include "servers/certificate.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/storage/files.h"
#include "servers/private_file.h"
#include "servers/secrets.h"

namespace tws {

namespace {

// Takes over the memory BIO and frees it. The pointer OpenSSL hands out points into the BIO's own
// buffer, so the text must be copied before the free.
std::string drain(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n > 0 ? n : 0));
  BIO_free(bio);
  return out;
}

constexpr size_t kMaxPemBytes = 64 * 1024;

}  // namespace

Certificate::Certificate(std::vector<std::string> altNames, long validSeconds) {
  if (altNames.empty()) throw std::invalid_argument("Certificate: no name");
  key_ = EVP_EC_gen("P-256");
  cert_ = X509_new();
  // The destructor doesn't run for an object whose constructor throws, so each failure after this
  // point frees both by hand. The OpenSSL free functions accept null, so it doesn't matter which
  // of the two is missing.
  if (!key_ || !cert_) {
    X509_free(cert_);
    EVP_PKEY_free(key_);
    throw std::runtime_error("Certificate: cannot make a key");
  }
  // X.509 versions count from zero: 2 means version 3, the one that allows the extensions added
  // below.
  X509_set_version(cert_, 2);
  // A random serial: a client that saw an earlier certificate of this name sees a new one.
  const std::string serial = randomBytes(8);
  BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.data()),
                         static_cast<int>(serial.size()), nullptr);
  if (bn) {
    BN_set_negative(bn, 0);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert_));
    BN_free(bn);
  }
  // Starting an hour back lets a client whose clock runs a little behind accept the certificate at
  // once.
  X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert_), validSeconds);
  X509_set_pubkey(cert_, key_);
  const std::string& first = altNames.front();
  const std::string cn = first.substr(first.find(':') + 1);
  X509_NAME* name = X509_get_subject_name(cert_);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // The issuer is a copy of the subject, so this has to follow the CN entry above.
  X509_set_issuer_name(cert_, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
  std::string alt;
  for (const std::string& n : altNames) alt += (alt.empty() ? "" : ",") + n;
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, alt.c_str()},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    if (ext) X509_add_ext(cert_, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // The signature covers everything set above; a field changed after this would make it invalid.
  if (!X509_sign(cert_, key_, EVP_sha256())) {
    X509_free(cert_);
    EVP_PKEY_free(key_);
    throw std::runtime_error("Certificate: cannot sign");
  }
}

Certificate::~Certificate() {
  X509_free(cert_);
  EVP_PKEY_free(key_);
}

std::unique_ptr<Certificate> Certificate::load(const std::filesystem::path& certFile,
                                               const std::filesystem::path& keyFile) {
  std::string certPem, keyPem;
  if (!eng::readRegularFile(certFile, kMaxPemBytes, certPem).empty() ||
      !eng::readRegularFile(keyFile, kMaxPemBytes, keyPem).empty())
    return nullptr;
  // Starts with both pointers null, so an early return lets the destructor free whichever half was
  // read.
  std::unique_ptr<Certificate> c(new Certificate(Empty{}));
  BIO* bio = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
  c->cert_ = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  bio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
  c->key_ = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!c->cert_ || !c->key_ || X509_check_private_key(c->cert_, c->key_) != 1) return nullptr;
  return c;
}

std::string Certificate::certificatePem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert_);
  return drain(bio);
}

std::string Certificate::keyPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr);
  return drain(bio);
}

bool Certificate::writeCertificate(const std::string& file) const {
  FILE* f = std::fopen(file.c_str(), "w");
  if (!f) return false;
  bool ok = PEM_write_X509(f, cert_) == 1;
  // Buffered bytes may reach the disk only at fclose, so its result counts as much as the write's.
  return std::fclose(f) == 0 && ok;
}

bool Certificate::validFor(long seconds) const {
  time_t when = time(nullptr) + seconds;
  // X509_cmp_time returns 0 on an error, which fails both comparisons: a date that can't be read
  // counts as not valid. A null time means now.
  return X509_cmp_time(X509_get0_notBefore(cert_), nullptr) < 0 &&
         X509_cmp_time(X509_get0_notAfter(cert_), &when) > 0;
}

bool Certificate::namesAddress(const std::string& ipv4) const {
  return X509_check_ip_asc(cert_, ipv4.c_str(), 0) == 1;
}

std::unique_ptr<Certificate> serverCertificate(const std::filesystem::path& dir,
                                               const std::string& address, std::string& error) {
  const std::filesystem::path certFile = certificateFile(dir);
  const std::filesystem::path keyFile = dir / "certificate-key.pem";
  std::unique_ptr<Certificate> cert = Certificate::load(certFile, keyFile);
  if (cert && cert->validFor(24 * 3600) && cert->namesAddress(address)) return cert;
  try {
    cert = std::make_unique<Certificate>(std::vector<std::string>{"IP:" + address, "DNS:localhost"},
                                         90L * 24 * 3600);
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  // The key goes straight into a file only we can read (made 0600, a link in its place refused);
  // then the certificate that goes with it.
  eng::PrivateFile f = eng::openPrivateFile(keyFile, O_WRONLY | O_TRUNC);
  if (!f) {
    error = f.error;
    return nullptr;
  }
  const std::string pem = cert->keyPem();
  size_t done = 0;
  // write may take only part of the text or be interrupted by a signal, so it goes on from `done`
  // until all is out or a real error comes.
  while (done < pem.size()) {
    ssize_t put = ::write(f.fd, pem.data() + done, pem.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  if (::close(f.fd) != 0 || done != pem.size())
    error = keyFile.string() + ": " + std::strerror(errno);
  // Relies on `error` being empty when the caller passed it in: older text there would skip the
  // certificate and return null.
  if (error.empty()) error = replacePrivateFile(certFile, cert->certificatePem());
  if (!error.empty()) return nullptr;
  return cert;
}

SSL_CTX* makeServerContext(const Certificate& cert) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Lets SSL_write return after part of the data, and lets a retry pass the same bytes from
  // another address, as when a send buffer has grown in between.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // The context takes its own references to the certificate and key, so it doesn't depend on
  // `cert` living on.
  if (SSL_CTX_use_certificate(ctx, cert.certificate()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, cert.key()) != 1) {
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace tws
