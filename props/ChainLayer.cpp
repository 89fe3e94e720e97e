/*
 * Looks up the chain layer by name on each call; a negative layer number or a missing object gives
 * false.
 */
#include "props/ChainLayer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/physics/PhysicsTypes.h"

bool IsChainCollision(const engine::Collision& collision) {
    const int chain = engine::Layers::NameToLayer(CHAIN_LAYER_NAME);
    return chain >= 0 && collision.gameObject && collision.gameObject->Layer() == chain;
}
