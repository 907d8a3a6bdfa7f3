#pragma once
// The web game portal's client: a module loaded at start-up from an address and then connected. Downloaded
// code is never run unchecked: only a module that came over an encrypted connection whose server was
// authenticated may reach the game's hands, and the game checks that mark once more before it runs anything.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Http.h"

namespace tv {

// Of the loaded module the game uses only its services' connect operation.
class PortalServices {
public:
    virtual ~PortalServices() = default;
    virtual void connect() = 0;
};

class PortalModule {
public:
    virtual ~PortalModule() = default;
    virtual PortalServices& services() = 0;
};

// The load completion notice.
struct PortalLoad {
    bool authenticated = false;  // it came over an encrypted connection whose server was authenticated
    std::shared_ptr<PortalModule> content;
};

class PortalLoader {
public:
    virtual ~PortalLoader() = default;
    // Lets code from `domain` reach the app's own objects.
    virtual void allowDomain(const std::string& domain) = 0;
    // Starts loading the module at `url`; `complete` runs from a later frame once it has loaded. A failed load
    // never reaches it. May throw when the loading cannot even start.
    virtual void load(const std::string& url, std::function<void(const PortalLoad&)> complete) = 0;
};

// The desktop's loader. It fetches the module over https only, through `http`, with the server's certificate
// and name verified and within `limits`. The desktop cannot run a downloaded script module, so even a module
// fetched from a verified server is not run: the load ends as a failed one (it never completes), and the
// debug log says what came and why nothing was run. The app's own objects are open to no domain.
class HttpPortalLoader : public PortalLoader {
public:
    explicit HttpPortalLoader(Http& http, FetchLimits limits = {}) : http_(http), limits_(limits) {}
    void allowDomain(const std::string& domain) override;
    void load(const std::string& url, std::function<void(const PortalLoad&)> complete) override;

private:
    Http& http_;
    FetchLimits limits_;
};

// Whether `url` can be a module's address: https://, a host, printable ASCII without blanks, no fragment.
bool isHttpsAddress(const std::string& url);

// The host of an http(s) address ("https://user@Host:8443/p?q" gives "Host"; "[::1]" keeps its brackets);
// empty when there is none.
std::string hostOf(const std::string& url);

// The portal client's address given to the app (its load parameter "pendralux_api_path"): the command-line
// option "--portal URL" (or "--portal=URL"), else the environment variable TOLVAREN_PORTAL. When the option
// is given it decides, even when invalid. An address that is not https reads as none, with a debug log line.
std::optional<std::string> portalAddress(int argc, char** argv);

}  // namespace tv
