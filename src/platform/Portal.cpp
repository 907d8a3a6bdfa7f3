/*
 * Chooses the portal client's address, checks it, and fetches it only to report the outcome in the
 * debug log. portalAddress passes its candidate through checked, and isHttpsAddress relies on
 * hostOf to tell whether there is a host. load tests the address again, since it can be called
 * with one that never went through portalAddress.
 */
#include "platform/Portal.h"

#include <cstdlib>

#include "platform/DebugLog.h"

namespace tv {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::optional<std::string> checked(const std::string& url, const char* from) {
    if (isHttpsAddress(url)) return url;
    debugLog(std::string("Portal client address from ") + from + " is not an https address, ignored: " +
             percentEncode(withoutCredentials(url)));
    return std::nullopt;
}

}  // namespace

bool isHttpsAddress(const std::string& url) {
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '#') return false;
    }
    std::size_t sep = url.find("://");
    if (sep == std::string::npos || lower(url.substr(0, sep)) != "https") return false;
    return !hostOf(url).empty();
}

std::string hostOf(const std::string& url) {
    std::size_t sep = url.find("://");
    if (sep == std::string::npos) return {};
    std::string authority = url.substr(sep + 3);
    // The cut at the path comes before the search for @, or an authority and path of a/b@c would
    // give c as the host.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    // Brackets are handled before the port is cut, because an IPv6 address has colons of its own:
    // [::1]:8443 gives [::1]. An unclosed bracket gives no host, so isHttpsAddress refuses the
    // address.
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

std::optional<std::string> portalAddress(int argc, char** argv) {
    const std::string opt = "--portal";
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        std::string a = argv[i];
        if (a == opt) {
            if (i + 1 >= argc || !argv[i + 1]) {
                debugLog("Option --portal needs an address, ignored");
                return std::nullopt;
            }
            return checked(argv[i + 1], "--portal");
        }
        // The = is part of the prefix, so a longer option such as --portals is not taken. An empty
        // value after it is refused by checked, and the environment is not read.
        if (a.rfind(opt + "=", 0) == 0) return checked(a.substr(opt.size() + 1), "--portal");
    }
    const char* env = std::getenv("TOLVAREN_PORTAL");
    if (env && *env) return checked(env, "TOLVAREN_PORTAL");
    return std::nullopt;
}

void HttpPortalLoader::allowDomain(const std::string& domain) {
    // Nothing downloaded ever runs here, so there is nothing of the app to open to it.
    debugLog("Portal client: no downloaded code runs on the desktop; nothing is opened to " + domain);
}

void HttpPortalLoader::load(const std::string& url, std::function<void(const PortalLoad&)>) {
    const std::string shown = withoutCredentials(url);
    if (!isHttpsAddress(url)) {
        debugLog("Portal client: not loaded, the address is not https: " + percentEncode(shown));
        return;
    }
    debugLog("Portal client: loading " + shown);
    // Inside the callback, url is the text without credentials, while fetch gets the full address.
    // The callback holds its own copy of that text and does not capture the loader, so it needs
    // nothing from it when it runs.
    http_.fetch(url, limits_, [url = shown](FetchResult r) {
        if (!r.ok) {
            debugLog("Portal client: load failed (" + r.error + "): " + url);
        } else if (r.status < 200 || r.status >= 300) {
            debugLog("Portal client: load failed, answered " + std::to_string(r.status) + ": " + url);
        } else if (!r.verified) {
            debugLog("Portal client: the server was not authenticated; the module is not run: " + url);
        } else {
            debugLog("Portal client: " + std::to_string(r.body.size()) + " bytes from " + url +
                     " over a verified connection; the desktop cannot run a downloaded module, so it is not run");
        }
    });
}

}  // namespace tv
