/*
 * Names the two contact events for the data layer under their member names.
 */
#include "presentation/CollisionEvent.h"

#include "engine/data/Reflection.h"

void CollisionEvent::Reflect(engine::TypeBuilder<CollisionEvent>& t) {
    t.Field("enterEvent", &CollisionEvent::enterEvent).Field("exitEvent", &CollisionEvent::exitEvent);
}
