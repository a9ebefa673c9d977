/*
 * Checks a request, hands it to libcurl as a Transfer, and turns the outcome into a reply queued
 * for its callback. request() puts a started Transfer in open_; poll() moves the transfers on,
 * finish() shifts a completed one to ready_, and poll() then runs the callbacks. Requests that
 * can't start go through fail() straight into ready_, so both paths deliver from the same place.
 * The frame listener exists while either container holds something. Transfer frees no curl handles
 * itself, so release() must come before it is erased.
 */
#include "engine/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace eng {

namespace {

// Shared by all clients: curl's global setup must come before its other calls and should not run
// twice at once.
std::once_flag curlInit;

CURLM* multiOf(void* m) { return static_cast<CURLM*>(m); }

// The name can end up unescaped in the request line, so a space or line break must not get in.
// Lower case is refused too: "get" fails, "GET" passes.
bool validMethod(const std::string& m) {
  if (m.empty() || m.size() > 16) return false;
  return std::all_of(m.begin(), m.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Colon, space and control characters are outside this set, so a name can't end early or spill
// into another header line.
bool tokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool validHeader(const std::pair<std::string, std::string>& h) {
  if (h.first.empty() || !std::all_of(h.first.begin(), h.first.end(), tokenChar)) return false;
  // The length 3 is given because the NUL would otherwise end the set after CR and LF.
  return h.second.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Header lines arrive from curl with their line ending, so the back loses CR and LF as well as
// blanks.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// curl holds raw pointers to this object and to its buffers, so it must stay at one address until
// release() has cleaned up the easy handle.
struct HttpClient::Transfer {
  uint64_t id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string sendBody;
  std::string body;
  HttpHeaders replyHeaders;
  // Counts header bytes over all responses of the transfer, interim ones included; a new status
  // line does not reset it.
  size_t headerBytes = 0;
  size_t limit = 0;
  bool tooLarge = false;
  Callback done;
  char errbuf[CURL_ERROR_SIZE] = {0};

  static size_t onData(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    // A body of exactly the limit passes. With limit 10 and 8 bytes held, a chunk of 2 is kept and
    // a chunk of 3 ends the transfer. The flag lets finish() tell this from other write errors.
    if (t->body.size() + n > t->limit) {
      t->tooLarge = true;
      return 0;  // curl ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
  }

  // One header line at a time, the status line included. A status line starts a new response
  // (an interim 1xx came first): only the last response's fields are kept.
  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    t->headerBytes += n;
    if (t->headerBytes > t->limit) {
      t->tooLarge = true;
      return 0;
    }
    std::string_view line(data, n);
    if (line.substr(0, 5) == "HTTP/") {
      t->replyHeaders.clear();
      return n;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return n;  // the blank end line, or junk
    t->replyHeaders.emplace_back(std::string(trim(line.substr(0, colon))),
                                 std::string(trim(line.substr(colon + 1))));
    return n;
  }
};

std::string HttpReply::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    // The sizes must match first, since std::equal reads as many characters from name as k has.
    if (k.size() == name.size() &&
        std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) { return lower(a) == lower(b); }))
      return v;
  }
  return {};
}

HttpClient::HttpClient(Runtime& rt, HttpOptions options) : rt_(rt), options_(std::move(options)) {
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
}

// The order matters: the flag tells a poll() still on the stack to stop, the listener goes before
// it can call a dead object, and the easy handles leave the multi handle before that is cleaned
// up.
HttpClient::~HttpClient() {
  *alive_ = false;
  if (listener_) rt_.removeFrameListener(listener_);
  cancelAll();
  if (multi_) curl_multi_cleanup(multiOf(multi_));
}

HttpRequestId HttpClient::get(std::string url, Callback done) {
  HttpRequest r;
  r.url = std::move(url);
  return request(std::move(r), std::move(done));
}

HttpRequestId HttpClient::post(std::string url, std::string body, std::string contentType, Callback done) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return request(std::move(r), std::move(done));
}

// Only queues the failure, so the callback runs from poll() and not inside request(). The listener
// is needed even when no transfer is open, or nothing would deliver it.
void HttpClient::fail(uint64_t id, Callback done, std::string error) {
  HttpReply reply;
  reply.error = std::move(error);
  ready_.push_back(Ready{id, std::move(done), std::move(reply)});
  keepPolling();
}

HttpRequestId HttpClient::request(HttpRequest req, Callback done) {
  const uint64_t id = nextId_++;
  // Calling an empty std::function throws, so a missing callback becomes one that does nothing.
  if (!done) done = [](const HttpReply&) {};
  if (!validMethod(req.method)) {
    fail(id, std::move(done), "bad method");
    return {id};
  }
  if (req.contentType.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    fail(id, std::move(done), "bad content type");
    return {id};
  }
  if (!std::all_of(req.headers.begin(), req.headers.end(), validHeader)) {
    fail(id, std::move(done), "bad header field");
    return {id};
  }
  CURL* easy = multi_ ? curl_easy_init() : nullptr;
  if (!easy) {
    fail(id, std::move(done), "could not start a transfer");
    return {id};
  }
  auto t = std::make_unique<Transfer>();
  t->id = id;
  t->easy = easy;
  t->limit = options_.maxReplyBytes;
  t->done = std::move(done);
  t->sendBody = std::move(req.body);

  // The request's own timeout wins when positive, and the connect limit never exceeds it: 5000
  // against a connect limit of 10000 gives 5000 for both, while 30000 leaves connecting at 10000.
  const int timeout = req.timeoutMs > 0 ? req.timeoutMs : options_.timeoutMs;
  curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is the reply: following one could re-send a body (a password) to another host,
  // or over plain HTTP.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, as those would affect the whole process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min(timeout, options_.connectTimeoutMs)));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) {
    // Only this file: libcurl would otherwise also read its built-in certificate directory.
    curl_easy_setopt(easy, CURLOPT_CAINFO, options_.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "tarnwick");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
  // Lets poll() get from a finished easy handle back to its Transfer.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(t.get()));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errbuf);

  if (req.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    if (req.method == "POST" || !t->sendBody.empty()) {
      // curl keeps this pointer without copying the bytes, so the body has to live in the
      // Transfer. The explicit size lets a body contain NUL bytes.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->sendBody.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->sendBody.size()));
    }
    // Setting post fields makes curl send a POST; this replaces the method name, for PUT say. With
    // no body it renames a plain GET, as for DELETE.
    if (req.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  // Without a content type of our own, a body goes without one (curl would claim a form).
  std::string typeHeader = req.contentType.empty() ? "Content-Type:" : "Content-Type: " + req.contentType;
  t->headers = curl_slist_append(t->headers, typeHeader.c_str());
  // An empty "Expect:" stops curl from adding "Expect: 100-continue" and waiting for the server's
  // go-ahead before it sends a larger body.
  t->headers = curl_slist_append(t->headers, "Expect:");
  for (const auto& [name, value] : req.headers) {
    // "Name;" is curl's way to send a field with an empty value ("Name:" would drop it).
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t->headers = curl_slist_append(t->headers, line.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);

  if (curl_multi_add_handle(multiOf(multi_), easy) != CURLM_OK) {
    // The callback was moved into the Transfer above, so it has to be taken back before the
    // Transfer goes.
    Callback cb = std::move(t->done);
    release(*t);
    fail(id, std::move(cb), "could not start a transfer");
    return {id};
  }
  // Moving the unique_ptr leaves the Transfer where it is, so the pointers given to curl stay
  // valid.
  open_.emplace(id, std::move(t));
  keepPolling();
  return {id};
}

void HttpClient::release(Transfer& t) {
  if (t.easy) {
    if (multi_) curl_multi_remove_handle(multiOf(multi_), t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  if (t.headers) curl_slist_free_all(t.headers);
  t.headers = nullptr;
}

// Any complete response counts as ok, a 404 or 500 too. The error text prefers curl's detailed
// message and falls back on the general one for the code.
void HttpClient::finish(Transfer& t, int curlCode) {
  HttpReply reply;
  if (curlCode == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    reply.ok = true;
    reply.status = status;
    reply.body = std::move(t.body);
    reply.headers = std::move(t.replyHeaders);
  } else if (t.tooLarge) {
    reply.error = "reply too large";
  } else {
    reply.error = t.errbuf[0] ? t.errbuf : curl_easy_strerror(static_cast<CURLcode>(curlCode));
  }
  ready_.push_back(Ready{t.id, std::move(t.done), std::move(reply)});
  // Copied first, because the erase destroys t and its id with it.
  uint64_t id = t.id;
  release(t);
  open_.erase(id);
}

void HttpClient::cancel(HttpRequestId id) {
  if (!id) return;
  auto it = open_.find(id.value);
  if (it != open_.end()) {
    release(*it->second);
    open_.erase(it);
  }
  // The reply may already be complete but undelivered. The one being delivered has left the queue,
  // so cancelling it from its own callback finds nothing.
  std::erase_if(ready_, [&](const Ready& r) { return r.id == id.value; });
}

void HttpClient::cancelAll() {
  for (auto& [id, t] : open_) release(*t);
  open_.clear();
  ready_.clear();
}

void HttpClient::keepPolling() {
  if (!listener_) listener_ = rt_.addFrameListener([this](double) { poll(); });
}

void HttpClient::poll() {
  if (polling_) return;  // a callback that polls again: the outer call goes on delivering
  polling_ = true;
  if (multi_ && !open_.empty()) {
    int running = 0;
    curl_multi_perform(multiOf(multi_), &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multiOf(multi_), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      char* priv = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      // The result is read from msg before finish() runs, which matters because removing the easy
      // handle invalidates msg.
      if (priv) finish(*reinterpret_cast<Transfer*>(priv), msg->data.result);
    }
  }
  // One reply at a time: a callback may cancel later ones, start new requests, or destroy us.
  auto alive = alive_;
  while (!ready_.empty()) {
    // Taken out of the queue before the call, since the callback may change ready_ or destroy it.
    // A request that fails at once inside a callback is delivered by this same loop.
    Ready r = std::move(ready_.front());
    ready_.pop_front();
    rt_.dispatch([&] { r.done(r.reply); });
    // After destruction no member may be touched, polling_ included.
    if (!*alive) return;
  }
  polling_ = false;
  if (pending() == 0 && listener_) {
    rt_.removeFrameListener(listener_);
    // Reset so that keepPolling() registers a new listener for the next request.
    listener_ = {};
  }
}

std::string urlEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned, so bytes above 127 give a valid index: 0xE9 splits into 14 and 9 and becomes "%E9".
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace eng
