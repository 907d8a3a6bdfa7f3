#pragma once
// GETs over libcurl's multi interface, moved along by poll() from the frame loop, so no request ever blocks
// a frame. TLS peers are verified against the system's CA bundle; only http and https are spoken and no
// redirect is followed; every request has a connect and a total timeout. A fire-and-forget GET throws its
// reply away and reports failures to the debug log only; a fetch keeps a bounded body and hands the outcome
// to its callback.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/Http.h"

namespace tv {

struct CurlHttpLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 10000;
    // Requests beyond this many in flight are dropped (with a debug log line).
    std::size_t maxInFlight = 8;
};

class CurlHttp : public Http {
public:
    CurlHttp();
    explicit CurlHttp(CurlHttpLimits limits);
    // Abandons whatever is still in flight.
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    void get(const std::string& url) override;
    void fetch(const std::string& url, const FetchLimits& limits, std::function<void(FetchResult)> done) override;
    void poll() override;
    // Requests started and not yet finished (a finished one leaves at the next poll()).
    std::size_t inFlight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tv
