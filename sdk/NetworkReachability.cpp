/*
 * Keeps one process-wide reachability flag, true by default, and a second flag that tells an
 * explicit setting from that default.
 */
#include "sdk/NetworkReachability.h"

namespace sdk {
namespace {
bool reachable = true;
bool set = false;
} // namespace

bool NetworkReachability::Reachable() {
    return reachable;
}

void NetworkReachability::SetReachable(bool value) {
    reachable = value;
    set = true;
}

bool NetworkReachability::IsSet() {
    return set;
}

void NetworkReachability::Reset() {
    reachable = true;
    set = false;
}

} // namespace sdk
