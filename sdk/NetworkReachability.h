// Whether the device can reach the internet, as the stand-in SDKs and the ad service see it: the
// settings file "Settings/Network" sets it at start and a command-line flag can switch it off.
#pragma once

namespace sdk {

class NetworkReachability {
public:
    static bool Reachable();
    static void SetReachable(bool reachable);
    // Whether anything has set it yet; the settings file is read only when nothing has.
    static bool IsSet();
    static void Reset();
};

} // namespace sdk
