// The engine's HTTP client against stand-in servers: redirects, header fields, whom it trusts,
// the reply cap, and the options the engine hands it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/net/http_client.h"
#include "support/loop_steps.h"
#include "support/peers/http_peer.h"

namespace {

using twtest::HttpPeer;
using twtest::stepLoopFor;
using twtest::stepLoopUntil;

// Collects replies in the order they arrive. The callback keeps a pointer to this object, so the
// object has to stay in place until the callback has run.
struct Replies {
  std::vector<eng::HttpReply> got;
  eng::HttpClient::Callback take() {
    return [this](const eng::HttpReply& r) { got.push_back(r); };
  }
};

// Saves the peer's own certificate for use as a client's caFile. Each caller passes a different
// name, so the tests don't overwrite each other's file. EXPECT is used because ASSERT needs a
// function that returns void.
std::string writePeerCertificate(const HttpPeer& peer, const std::string& name) {
  std::filesystem::create_directories(TW_TEST_OUTPUT);
  const std::string file = std::string(TW_TEST_OUTPUT) + "/" + name;
  EXPECT_TRUE(peer.writeCertificate(file));
  return file;
}

// Makes the callback interface look synchronous by stepping the loop until a reply is in. If none
// comes, the failure is recorded and a default reply is returned, so the caller can go on. The
// request is taken by value, which lets callers change the URL and send the same one again.
eng::HttpReply await(eng::Runtime& rt, eng::HttpClient& http, eng::HttpRequest req) {
  Replies r;
  http.request(std::move(req), r.take());
  EXPECT_TRUE(stepLoopUntil(rt, [&] { return !r.got.empty(); }));
  return r.got.empty() ? eng::HttpReply{} : r.got[0];
}

TEST(HttpRedirects, ARedirectIsTheReplyAndIsNeverFollowed) {
  HttpPeer secure(HttpPeer::Transport::Tls);
  HttpPeer plain;  // where a followed redirect would land, in clear
  eng::HttpOptions options;
  // Without this root the TLS handshake would fail and no redirect would ever be seen.
  options.caFile = writePeerCertificate(secure, "http_test_redirect_ca.pem");
  eng::Runtime rt;
  eng::HttpClient http(rt, options);
  // By the HTTP rules 307 and 308 repeat the method and body at the new address, so following one
  // would send the password again in clear. The other three are commonly followed with a GET.
  for (int status : {301, 302, 303, 307, 308}) {
    const std::string path = "/userAPI" + std::to_string(status) + ".php";
    const std::string target = plain.url(path);
    secure.reply(path, {status, "moved", "text/plain", 0, {{"Location", target}}});
    eng::HttpRequest req;
    req.method = "POST";
    req.url = secure.url(path);
    req.body = "action=loginUser&password=secret";
    req.contentType = "application/x-www-form-urlencoded";
    eng::HttpReply reply = await(rt, http, req);
    EXPECT_TRUE(reply.ok) << status << ": " << reply.error;
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.body, "moved") << status;
    EXPECT_EQ(reply.header("location"), target) << status;
  }
  // A followed redirect could arrive after the reply was handed over, so the loop runs a little
  // longer before the counts: one request for each of the five statuses, and none on the plain
  // server.
  stepLoopFor(rt, 100);
  EXPECT_EQ(secure.requests().size(), 5u);
  EXPECT_TRUE(plain.requests().empty());
}

TEST(HttpHeaders, ARequestSendsItsFieldsAndAReplyReturnsItsOwn) {
  HttpPeer peer;
  peer.reply("/me", {200, "{}", "application/json", 0, {{"X-Session", "abc 123"}, {"Set-Cookie", "a=1"}}});
  eng::Runtime rt;
  eng::HttpClient http(rt);
  eng::HttpRequest req;
  req.url = peer.url("/me");
  req.headers = {{"Authorization", "Bearer t0k3n"}, {"X-Client", "tarnwick/1"}};
  eng::HttpReply reply = await(rt, http, req);
  ASSERT_TRUE(reply.ok) << reply.error;
  // The peer sent X-Session, and both other spellings find it: names are compared without regard
  // to case. A field that is absent reads as an empty string.
  EXPECT_EQ(reply.header("x-session"), "abc 123");
  EXPECT_EQ(reply.header("X-SESSION"), "abc 123");
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.header("X-Absent"), "");
  ASSERT_EQ(peer.requests().size(), 1u);
  // A copy, kept for the rest of the test, because the lookup below returns pointers into it. The
  // lookup compares names exactly, so the fields must go out spelled as they were given.
  const auto sent = peer.requests()[0].headers;
  auto field = [&](const std::string& name) -> const std::string* {
    for (const auto& [k, v] : sent)
      if (k == name) return &v;
    return nullptr;
  };
  ASSERT_NE(field("Authorization"), nullptr);
  EXPECT_EQ(*field("Authorization"), "Bearer t0k3n");
  ASSERT_NE(field("X-Client"), nullptr);
  EXPECT_EQ(*field("X-Client"), "tarnwick/1");
}

TEST(HttpHeaders, AFieldThatCouldSplitTheRequestIsRefusedUnsent) {
  HttpPeer peer;
  eng::Runtime rt;
  eng::HttpClient http(rt);
  // Covers line breaks and a NUL in values, then empty names and names with a space, colon or line
  // break. The NUL value needs its length of 3, since a plain C string would end after the 1. In
  // the last entry a good field comes first, so checking only the first field would not be enough.
  const eng::HttpHeaders bad[] = {
      {{"X-A", "1\r\nX-Injected: 2"}},
      {{"X-A", std::string("1\0002", 3)}},
      {{"X-A", "1\n"}},
      {{"", "v"}},
      {{"Bad Name", "v"}},
      {{"X-A:", "v"}},
      {{"X-Ok", "v"}, {"Bad\r\nName", "v"}},
  };
  for (const auto& fields : bad) {
    eng::HttpRequest req;
    req.url = peer.url("/me");
    req.headers = fields;
    eng::HttpReply reply = await(rt, http, req);
    EXPECT_FALSE(reply.ok) << fields.back().first;
    EXPECT_EQ(reply.error, "bad header field");
  }
  // Leaves time for a request sent by mistake to reach the peer before the list is found empty.
  stepLoopFor(rt, 50);
  EXPECT_TRUE(peer.requests().empty());
}

TEST(HttpTrust, TheCertificateOptionIsTheOnlyTrustedRoot) {
  HttpPeer trusted(HttpPeer::Transport::Tls);
  HttpPeer other(HttpPeer::Transport::Tls);  // a valid certificate of its own, not in the file
  // Both servers would give the same good answer, so the certificate is all that tells them apart.
  for (HttpPeer* p : {&trusted, &other}) p->reply("/userAPI.php", {200, "{\"a\":1}", "application/json"});
  eng::HttpOptions options;
  options.caFile = writePeerCertificate(trusted, "http_test_trusted_ca.pem");
  eng::Runtime rt;
  eng::HttpClient http(rt, options);
  eng::HttpRequest req;
  req.url = trusted.url("/userAPI.php");
  eng::HttpReply ok = await(rt, http, req);
  EXPECT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.body, "{\"a\":1}");
  req.url = other.url("/userAPI.php");
  eng::HttpReply refused = await(rt, http, req);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("certificate"), std::string::npos) << refused.error;
  // The refusal comes during the handshake, before the request is sent, so the other server must
  // have seen none.
  EXPECT_TRUE(other.requests().empty());

  // A file that holds no certificate trusts nothing (not the system's store either).
  eng::HttpOptions empty;
  empty.caFile = std::string(TW_TEST_OUTPUT) + "/http_test_no_such_ca.pem";
  // The output folder may still hold files from an earlier run, so the name is cleared to be sure
  // that nothing is there.
  std::filesystem::remove(empty.caFile);
  eng::HttpClient none(rt, empty);
  req.url = trusted.url("/userAPI.php");
  EXPECT_FALSE(await(rt, none, req).ok);
}

TEST(HttpLimits, TheDefaultReplyCapIsOneMebibyte) {
  HttpPeer peer;
  // Exactly 1048576 bytes must pass and 1048577 must not. The client is built without options, so
  // the limit tested is its default.
  peer.reply("/exact", {200, std::string(1u << 20, 'a'), "text/plain"});
  peer.reply("/over", {200, std::string((1u << 20) + 1, 'a'), "text/plain"});
  eng::Runtime rt;
  eng::HttpClient http(rt);
  eng::HttpRequest req;
  req.url = peer.url("/exact");
  eng::HttpReply exact = await(rt, http, req);
  EXPECT_TRUE(exact.ok) << exact.error;
  EXPECT_EQ(exact.body.size(), 1u << 20);
  req.url = peer.url("/over");
  eng::HttpReply over = await(rt, http, req);
  EXPECT_FALSE(over.ok);
  // The peer answered 200, yet the caller gets status 0 and no body: a reply over the cap is
  // dropped whole, not cut to size.
  EXPECT_EQ(over.status, 0);
  EXPECT_TRUE(over.body.empty());
  EXPECT_EQ(over.error, "reply too large");
}

TEST(HttpOptions, TheEngineHandsItsOptionsToItsClient) {
  HttpPeer peer(HttpPeer::Transport::Tls);
  peer.reply("/userAPI.php", {200, "{}", "application/json"});
  // The delay of 1500 is five times the timeout of 300 set below, so the request has to end by
  // timing out before the reply comes.
  peer.reply("/slow", {200, "late", "text/plain", 1500});
  eng::EngineOptions options;
  options.http.caFile = writePeerCertificate(peer, "http_test_engine_ca.pem");
  options.http.timeoutMs = 300;
  eng::Engine engine(options);
  EXPECT_EQ(engine.net().http().options().caFile, options.http.caFile);
  eng::HttpRequest req;
  // Equal option values don't prove that they are used. This TLS request succeeds only if the
  // certificate file reached the client, and the slow one below fails only if the timeout did.
  req.url = peer.url("/userAPI.php");
  eng::HttpReply ok = await(engine.runtime(), engine.net().http(), req);
  EXPECT_TRUE(ok.ok) << ok.error;
  req.url = peer.url("/slow");
  eng::HttpReply late = await(engine.runtime(), engine.net().http(), req);
  EXPECT_FALSE(late.ok);
  EXPECT_FALSE(late.error.empty());
}

}  // namespace
