#pragma once
// Outgoing web requests. The game sends fire-and-forget GETs (nothing of the reply is read) and, for the
// portal client, fetches whose reply is handed back; a request never holds up the frame. The desktop app
// sends them with libcurl (CurlHttp), tests record them (RecordingHttp in the headless platform).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tv {

// What a fetch may cost: the reply's body is cut off (and the fetch failed) beyond maxBytes.
struct FetchLimits {
    std::size_t maxBytes = 1u << 20;
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 10000;
};

struct FetchResult {
    bool ok = false;        // a whole reply arrived, within the limits (of any status)
    long status = 0;        // its HTTP status
    bool verified = false;  // it came over TLS from a server whose certificate and name were verified
    std::string body;
    std::string error;      // why not ok
};

class Http {
public:
    virtual ~Http() = default;
    // Starts one GET of `url` and forgets it. Failures go to the debug log only.
    virtual void get(const std::string& url) = 0;
    // Starts one GET of `url` whose outcome, success or failure, is handed to `done` from a later poll(),
    // never from inside fetch() itself.
    virtual void fetch(const std::string& url, const FetchLimits& limits, std::function<void(FetchResult)> done) = 0;
    // Moves the requests in flight along; the frame loop calls it once per frame.
    virtual void poll() = 0;
};

// RFC 3986 percent-encoding of UTF-8 text: the unreserved characters A-Z a-z 0-9 - . _ ~ stay, every other
// byte becomes %XX in upper-case hex (a blank is %20, "é" is %C3%A9).
std::string percentEncode(const std::string& utf8);

// "k1=v1&k2=v2" in the given order, each key and value percent-encoded.
std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& pairs);

// The address as the debug log may show it: a user and password before the host are left out
// ("https://user:pw@host/p" gives "https://host/p"); the rest stays as it is.
std::string withoutCredentials(const std::string& url);

// Whether `url` can serve as a base address: http:// or https://, a host, printable ASCII without blanks, no
// query and no fragment (a path is appended to it).
bool isHttpBase(const std::string& url);

// The leaderboard service's base address ("https://host[:port][/prefix]", without a trailing "/"), from the
// command-line option "--leaderboard URL" (or "--leaderboard=URL"), else from the environment variable
// TOLVAREN_LEADERBOARD. When the option is given it decides, even when invalid. An invalid address reads as
// none, with a debug log line.
std::optional<std::string> leaderboardBase(int argc, char** argv);

// Sends base + pathAndQuery through `http`; with no base, writes the request to the debug log instead of
// sending it (we run no leaderboard service of our own).
void sendOrLog(Http& http, const std::optional<std::string>& base, const std::string& pathAndQuery);

}  // namespace tv
