/*
 * Runs HTTP GETs on one libcurl multi handle without blocking the caller. Both get and fetch go
 * through Impl::start, which configures an easy handle, registers it and gives it a first push;
 * whether a callback is set decides if the body is kept. Each poll moves the transfers on, and
 * finish turns a completed one into a log line or a queued outcome and frees its handle. Queued
 * outcomes reach their callbacks at the end of poll. The request map and the outcome queue have no
 * lock, so calls on one object must not overlap across threads.
 */
#include "platform/CurlHttp.h"

#include <curl/curl.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/DebugLog.h"

namespace tv {

namespace {

// libcurl's global set-up, done once before the first handle and undone at exit.
struct CurlGlobal {
    bool ok;
    CurlGlobal() : ok(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
    ~CurlGlobal() {
        if (ok) curl_global_cleanup();
    }
};

// The static is built on the first call, inside the first CurlHttp constructor, so even a CurlHttp
// with static storage is destroyed before libcurl's global state is.
bool curlReady() {
    static CurlGlobal g;
    return g.ok;
}

// libcurl holds raw pointers to the error buffer and, for a fetch, to the whole Request, so a
// Request must keep its address until its easy handle is cleaned up.
struct Request {
    CURL* easy = nullptr;
    std::string url;
    char error[CURL_ERROR_SIZE] = {};
    // A fetch keeps its body, up to maxBytes, and hands its outcome to `done`.
    std::function<void(FetchResult)> done;
    std::string body;
    std::size_t maxBytes = 0;
    // Tells a transfer that keep cut off from other write failures, since libcurl reports both
    // with the same code.
    bool tooBig = false;
};

// Without a write callback libcurl would print the body to stdout; returning less than the full
// count would abort the transfer.
size_t swallow(char*, size_t size, size_t nmemb, void*) { return size * nmemb; }

// Called once per chunk, so one body may arrive over many calls.
size_t keep(char* data, size_t size, size_t nmemb, void* user) {
    auto* r = static_cast<Request*>(user);
    size_t n = size * nmemb;
    // The stored body never exceeds maxBytes, so the subtraction cannot wrap, while adding the
    // sizes could. With a limit of 1000 and 900 bytes stored, a chunk of 100 still fits and one of
    // 150 is refused.
    if (n > r->maxBytes - r->body.size()) {
        r->tooBig = true;
        return 0;  // stops the transfer
    }
    r->body.append(data, n);
    return n;
}

bool startsWithHttps(const std::string& url) {
    static const char https[] = "https://";
    if (url.size() < sizeof https - 1) return false;
    for (std::size_t i = 0; i + 1 < sizeof https; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != https[i]) return false;
    }
    return true;
}

}  // namespace

struct CurlHttp::Impl {
    CurlHttpLimits limits;
    CURLM* multi = nullptr;
    // Keyed by the easy handle, because that is all a completion message offers to find its
    // request by.
    std::map<CURL*, std::unique_ptr<Request>> requests;
    // Outcomes waiting for the next poll(): fetches that could not even start, and finished ones.
    std::vector<std::pair<std::function<void(FetchResult)>, FetchResult>> outcomes;

    // The running count is ignored; completions are read from the message queue in poll.
    void perform() {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) debugLog(std::string("HTTP: curl_multi_perform: ") + curl_multi_strerror(mc));
    }

    // Starts a request: a fetch when `done` is set. Returns why it could not start, or empty.
    std::string start(const std::string& url, long connectMs, long totalMs, std::function<void(FetchResult)> done,
                      std::size_t maxBytes) {
        if (!multi) return "no libcurl";
        // A finished transfer still counts until poll has handled it, so a caller that never polls
        // runs out of slots.
        if (requests.size() >= limits.maxInFlight)
            return std::to_string(requests.size()) + " requests already in flight";
        auto r = std::make_unique<Request>();
        r->url = url;
        r->done = std::move(done);
        r->maxBytes = maxBytes;
        r->easy = curl_easy_init();
        if (!r->easy) return "no handle";
        CURL* e = r->easy;
        CURLcode rc = CURLE_OK;
        // Keeps the first failure: later options are still tried, but their results cannot hide
        // it.
        auto set = [&](CURLcode c) {
            if (rc == CURLE_OK) rc = c;
        };
        set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r->error));
        set(curl_easy_setopt(e, CURLOPT_URL, url.c_str()));
        set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
#if LIBCURL_VERSION_NUM >= 0x075500
        set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
        set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
#else
        set(curl_easy_setopt(e, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)));
        set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)));
#endif
        set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
        set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
        set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
        set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connectMs));
        set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, totalMs));
        set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
        set(curl_easy_setopt(e, CURLOPT_USERAGENT, "Tolvaren"));
        if (r->done) {
            // A declared length over the limit is refused before the body comes; the callback cuts off the rest.
            set(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes)));
            set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, keep));
            set(curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get()));
        } else {
            set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, swallow));
        }
        // The handle has joined neither the map nor the multi handle yet, so cleaning it up is all
        // that is needed; the Request goes when r leaves scope.
        if (rc != CURLE_OK) {
            curl_easy_cleanup(e);
            return curl_easy_strerror(rc);
        }
        // Moving the unique_ptr leaves the Request where it is, so the pointers already given to
        // libcurl stay good.
        requests.emplace(e, std::move(r));
        CURLMcode mc = curl_multi_add_handle(multi, e);
        if (mc != CURLM_OK) {
            requests.erase(e);
            curl_easy_cleanup(e);
            return curl_multi_strerror(mc);
        }
        perform();  // starts at once; never waits
        return {};
    }

    void finish(CURL* easy, CURLcode result) {
        auto it = requests.find(easy);
        if (it == requests.end()) return;
        Request& r = *it->second;
        std::string detail = r.error[0] ? std::string(" (") + r.error + ")" : std::string();
        long status = 0;
        if (result == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (r.done) {
            FetchResult out;
            // Tested before the general error branch, since a body cut off by keep also arrives as
            // a failed transfer and would be reported as a plain write error.
            if (r.tooBig || result == CURLE_FILESIZE_EXCEEDED) {
                out.error = "reply larger than " + std::to_string(r.maxBytes) + " bytes";
            } else if (result != CURLE_OK) {
                out.error = curl_easy_strerror(result) + detail;
            } else {
                // Starts at -1 so that a failed query does not read as 0, the value for a
                // successful check.
                long verify = -1;
                curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
                // Means only that the transfer completed: a 404 reply is also ok, and the caller
                // has to look at status.
                out.ok = true;
                out.status = status;
                // Peer and name checks are on, so a finished https transfer was verified; the verify result
                // is asked as well, so that a transfer that somehow skipped the check never reads as checked.
                out.verified = startsWithHttps(r.url) && verify == 0;
                out.body = std::move(r.body);
            }
            // Only queued here, so no callback runs while poll is still reading messages.
            outcomes.emplace_back(std::move(r.done), std::move(out));
        } else if (result != CURLE_OK) {
            debugLog("HTTP GET failed: " + std::string(curl_easy_strerror(result)) + detail + ": " +
                     withoutCredentials(r.url));
        } else if (status >= 400) {
            debugLog("HTTP GET answered " + std::to_string(status) + ": " + withoutCredentials(r.url));
        }
        // The handle must leave the multi handle before it is cleaned up, and the Request goes
        // last because libcurl may use its error buffer until then.
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        requests.erase(it);
    }
};

CurlHttp::CurlHttp() : CurlHttp(CurlHttpLimits{}) {}

// When the set-up fails, multi stays null and start refuses each request, so the map stays empty
// and poll and the destructor never pass a null handle on.
CurlHttp::CurlHttp(CurlHttpLimits limits) : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
    if (curlReady()) impl_->multi = curl_multi_init();
    if (!impl_->multi) debugLog("HTTP: libcurl could not be set up; requests will be dropped");
}

// Callbacks of running fetches and of outcomes still queued are never called. Easy handles are
// detached and freed before the multi handle they belong to.
CurlHttp::~CurlHttp() {
    for (auto& [easy, r] : impl_->requests) {
        curl_multi_remove_handle(impl_->multi, easy);
        curl_easy_cleanup(easy);
    }
    impl_->requests.clear();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

void CurlHttp::get(const std::string& url) {
    std::string why = impl_->start(url, impl_->limits.connectTimeoutMs, impl_->limits.totalTimeoutMs, nullptr, 0);
    if (!why.empty()) debugLog("HTTP GET dropped, " + why + ": " + withoutCredentials(url));
}

void CurlHttp::fetch(const std::string& url, const FetchLimits& limits, std::function<void(FetchResult)> done) {
    if (!done) return;
    // Passes a copy of done, since start may consume it and still fail, and the original is then
    // needed to report that.
    std::string why = impl_->start(url, limits.connectTimeoutMs, limits.totalTimeoutMs, done, limits.maxBytes);
    if (!why.empty()) {
        FetchResult out;
        out.error = "not started, " + why;
        // A failure to start is also reported through poll, so done never runs inside the fetch
        // call itself.
        impl_->outcomes.emplace_back(std::move(done), std::move(out));
    }
}

void CurlHttp::poll() {
    Impl& m = *impl_;
    // Skips only the transfers; outcomes of fetches that never started are still delivered below.
    if (m.multi && !m.requests.empty()) {
        m.perform();
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // The message lives only until its handle is removed: copy what is needed first.
            CURL* easy = msg->easy_handle;
            CURLcode result = msg->data.result;
            m.finish(easy, result);
        }
    }
    // The callbacks run after the bookkeeping, so that one may start another request.
    auto ready = std::move(m.outcomes);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. Whatever a
    // callback queues from here on waits for the next poll.
    m.outcomes.clear();
    for (auto& [done, result] : ready) {
        // Guarded one by one, so a throwing callback does not cost the others their results.
        try {
            done(std::move(result));
        } catch (const std::exception& e) {
            debugLog(std::string("HTTP fetch handler failed: ") + e.what());
        } catch (...) {
            debugLog("HTTP fetch handler failed");
        }
    }
}

std::size_t CurlHttp::inFlight() const { return impl_->requests.size(); }

}  // namespace tv
