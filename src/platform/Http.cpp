/*
 * Settles where leaderboard reports go and builds the text sent there. The command line or the
 * environment supplies an address, which is checked and trimmed before it becomes the base; a
 * rejected one is logged and counts as no address. Queries are percent-encoded piece by piece,
 * then joined to the base and passed to Http, or written to the debug log when there is no base.
 */
#include "platform/Http.h"

#include <cstdlib>

#include "platform/DebugLog.h"

namespace tv {

namespace {

// Spelled-out ASCII ranges keep the answer independent of the locale, unlike isalnum.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string withoutTrailingSlashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// Validated and trimmed, or none with a log line naming where the bad address came from.
std::optional<std::string> checkedBase(const std::string& url, const char* from) {
    if (isHttpBase(url)) return withoutTrailingSlashes(url);
    debugLog(std::string("Leaderboard address from ") + from + " is not an http(s) address, ignored: " +
             percentEncode(withoutCredentials(url)));
    return std::nullopt;
}

}  // namespace

std::string percentEncode(const std::string& utf8) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        // Where char is signed, bytes from 0x80 up are negative and would index `hex` out of range
        // without this cast.
        auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string q;
    for (const auto& [k, v] : pairs) {
        // Empty only before the first pair, since each pair adds at least its "=".
        if (!q.empty()) q += '&';
        q += percentEncode(k);
        q += '=';
        q += percentEncode(v);
    }
    return q;
}

std::string withoutCredentials(const std::string& url) {
    std::size_t sep = url.find("://");
    std::size_t from = sep == std::string::npos ? 0 : sep + 3;
    // The search stops at the path, query or fragment, so an "@" further on is left alone. With
    // none of them, the oversized count makes substr take the rest.
    std::string authority = url.substr(from, url.find_first_of("/?#", from) - from);
    std::size_t at = authority.rfind('@');
    if (at == std::string::npos) return url;
    return url.substr(0, from) + url.substr(from + at + 1);
}

bool isHttpBase(const std::string& url) {
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '?' || c == '#') return false;
    }
    std::size_t sep = url.find("://");
    if (sep == std::string::npos) return false;
    std::string scheme = lower(url.substr(0, sep));
    if (scheme != "http" && scheme != "https") return false;
    std::string authority = url.substr(sep + 3);
    authority = authority.substr(0, authority.find('/'));
    std::size_t at = authority.rfind('@');
    std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host[0] != ':';
}

std::optional<std::string> leaderboardBase(int argc, char** argv) {
    const std::string opt = "--leaderboard";
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        std::string a = argv[i];
        if (a == opt) {
            // The next argument is taken as the address whatever it looks like. The first
            // occurrence of the option ends the search.
            if (i + 1 >= argc || !argv[i + 1]) {
                debugLog("Option --leaderboard needs an address, ignored");
                return std::nullopt;
            }
            return checkedBase(argv[i + 1], "--leaderboard");
        }
        // "--leaderboard=" with nothing after it fails the address check and gives none; the
        // environment is not consulted.
        if (a.rfind(opt + "=", 0) == 0) return checkedBase(a.substr(opt.size() + 1), "--leaderboard");
    }
    const char* env = std::getenv("TOLVAREN_LEADERBOARD");
    // An empty variable counts as unset and logs nothing.
    if (env && *env) return checkedBase(env, "TOLVAREN_LEADERBOARD");
    return std::nullopt;
}

void sendOrLog(Http& http, const std::optional<std::string>& base, const std::string& pathAndQuery) {
    if (base) {
        // Trimmed here as well, so a base ending in "/" does not double the slash that
        // `pathAndQuery` is expected to start with.
        http.get(withoutTrailingSlashes(*base) + pathAndQuery);
    } else {
        debugLog("Leaderboard report (no address set, not sent): " + pathAndQuery);
    }
}

}  // namespace tv
