// The physics layer the chain links are on; props that react only to the chain test against it.
#pragma once

namespace engine {
struct Collision;
}

inline constexpr const char* CHAIN_LAYER_NAME = "Chain";

// True when the other side of the collision is on the chain layer.
bool IsChainCollision(const engine::Collision& collision);
