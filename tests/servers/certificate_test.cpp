// The servers program's certificate in its folder: kept while it is good, made again when it
// expires, names another address, or its files are spoilt; the key readable only by its owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "servers/certificate.h"
#include "support/local_servers.h"
#include "support/peers/loopback.h"
#include "support/temp_dir.h"

namespace {

using tws::Certificate;
using tws::serverCertificate;

std::string pemIn(const std::filesystem::path& dir) {
  return twtest::detail::readAll(tws::certificateFile(dir));
}

TEST(ServersCertificate, KeptWhileGoodAndMadeAgainWhenNot) {
  twtest::TempDir dir("cert");
  std::string error;
  std::unique_ptr<Certificate> first = serverCertificate(dir.path(), twtest::loopbackAddress(25, 40), error);
  ASSERT_TRUE(first) << error;
  EXPECT_TRUE(first->namesAddress(twtest::loopbackAddress(25, 40)));
  EXPECT_FALSE(first->namesAddress(twtest::loopbackAddress(25, 41)));
  EXPECT_TRUE(first->validFor(60L * 24 * 3600));
  EXPECT_EQ(twtest::modeOf(dir.path() / "certificate-key.pem"), 0600u);
  const std::string pem = pemIn(dir.path());

  std::unique_ptr<Certificate> again = serverCertificate(dir.path(), twtest::loopbackAddress(25, 40), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(pemIn(dir.path()), pem);
  EXPECT_EQ(again->certificatePem(), pem);

  // Another address.
  std::unique_ptr<Certificate> moved = serverCertificate(dir.path(), twtest::loopbackAddress(25, 41), error);
  ASSERT_TRUE(moved) << error;
  EXPECT_NE(pemIn(dir.path()), pem);
  EXPECT_TRUE(moved->namesAddress(twtest::loopbackAddress(25, 41)));

  // One that expires within a day, and files that don't make a certificate and its key.
  Certificate expiring({"IP:" + twtest::loopbackAddress(25, 41)}, 3600);
  Certificate other({"IP:" + twtest::loopbackAddress(25, 41)});
  struct Case {
    const char* what;
    std::string cert, key;
  };
  const Case cases[] = {
      {"about to expire", expiring.certificatePem(), expiring.keyPem()},
      {"a key of another certificate", expiring.certificatePem(), other.keyPem()},
      {"not PEM", "garbage", "garbage"},
  };
  for (const Case& k : cases) {
    dir.write("certificate.pem", k.cert);
    dir.write("certificate-key.pem", k.key);
    std::unique_ptr<Certificate> made = serverCertificate(dir.path(), twtest::loopbackAddress(25, 41), error);
    ASSERT_TRUE(made) << k.what << ": " << error;
    EXPECT_TRUE(made->validFor(60L * 24 * 3600)) << k.what;
    EXPECT_NE(pemIn(dir.path()), k.cert) << k.what;
    EXPECT_TRUE(
        Certificate::load(dir.path() / "certificate.pem", dir.path() / "certificate-key.pem"))
        << k.what;
  }
}

}  // namespace
