#include "platform/CurlHttp.h"

#include <curl/curl.h>

#include <map>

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

bool curlReady() {
    static CurlGlobal g;
    return g.ok;
}

size_t swallow(char*, size_t size, size_t nmemb, void*) { return size * nmemb; }

struct Request {
    CURL* easy = nullptr;
    std::string url;
    char error[CURL_ERROR_SIZE] = {};
};

}  // namespace

struct CurlHttp::Impl {
    CurlHttpLimits limits;
    CURLM* multi = nullptr;
    std::map<CURL*, std::unique_ptr<Request>> requests;

    void perform() {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) debugLog(std::string("HTTP: curl_multi_perform: ") + curl_multi_strerror(mc));
    }

    void finish(CURL* easy, CURLcode result) {
        auto it = requests.find(easy);
        if (it == requests.end()) return;
        const Request& r = *it->second;
        if (result != CURLE_OK) {
            std::string detail = r.error[0] ? std::string(" (") + r.error + ")" : std::string();
            debugLog("HTTP GET failed: " + std::string(curl_easy_strerror(result)) + detail + ": " + r.url);
        } else {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 400) debugLog("HTTP GET answered " + std::to_string(status) + ": " + r.url);
        }
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        requests.erase(it);
    }
};

CurlHttp::CurlHttp() : CurlHttp(CurlHttpLimits{}) {}

CurlHttp::CurlHttp(CurlHttpLimits limits) : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
    if (curlReady()) impl_->multi = curl_multi_init();
    if (!impl_->multi) debugLog("HTTP: libcurl could not be set up; requests will be dropped");
}

CurlHttp::~CurlHttp() {
    for (auto& [easy, r] : impl_->requests) {
        curl_multi_remove_handle(impl_->multi, easy);
        curl_easy_cleanup(easy);
    }
    impl_->requests.clear();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

void CurlHttp::get(const std::string& url) {
    Impl& m = *impl_;
    if (!m.multi) {
        debugLog("HTTP GET dropped, no libcurl: " + url);
        return;
    }
    if (m.requests.size() >= m.limits.maxInFlight) {
        debugLog("HTTP GET dropped, " + std::to_string(m.requests.size()) + " requests already in flight: " + url);
        return;
    }
    auto r = std::make_unique<Request>();
    r->url = url;
    r->easy = curl_easy_init();
    if (!r->easy) {
        debugLog("HTTP GET dropped, no handle: " + url);
        return;
    }
    CURL* e = r->easy;
    CURLcode rc = CURLE_OK;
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
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, m.limits.connectTimeoutMs));
    set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, m.limits.totalTimeoutMs));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, swallow));
    set(curl_easy_setopt(e, CURLOPT_USERAGENT, "Tolvaren"));
    if (rc != CURLE_OK) {
        debugLog("HTTP GET dropped, " + std::string(curl_easy_strerror(rc)) + ": " + url);
        curl_easy_cleanup(e);
        return;
    }
    m.requests.emplace(e, std::move(r));
    CURLMcode mc = curl_multi_add_handle(m.multi, e);
    if (mc != CURLM_OK) {
        debugLog("HTTP GET dropped, " + std::string(curl_multi_strerror(mc)) + ": " + url);
        m.requests.erase(e);
        curl_easy_cleanup(e);
        return;
    }
    m.perform();  // starts at once; never waits
}

void CurlHttp::poll() {
    Impl& m = *impl_;
    if (!m.multi || m.requests.empty()) return;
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

std::size_t CurlHttp::inFlight() const { return impl_->requests.size(); }

}  // namespace tv
