// Stand-in for the playable-advertisement runtime the ad network hosts the demo in: it opens the
// full game's store page through a replaceable URL handler (the browser build hands it to the
// page) and records the game-ended notice. The playable reaches it only through LunaUtils.
#pragma once

#include <functional>
#include <string>

namespace sdk {

class PlayableRuntime {
public:
    static constexpr const char* DEFAULT_STORE_URL = "https://store.example/chainslash";
    using UrlHandler = std::function<void(const std::string& url)>;

    // The page the store call opens; empty puts the default back.
    static void SetStoreUrl(const std::string& url);
    static const std::string& StoreUrl();
    // Null puts the logging handler back.
    static void SetUrlHandler(UrlHandler handler);

    static void OpenStorePage();
    static void NotifyGameEnded();

    static int StoreOpenCount();
    static int GameEndedCount();
    // Forgets the counts, the URL and the handler (a fresh advertisement).
    static void Reset();
};

} // namespace sdk
