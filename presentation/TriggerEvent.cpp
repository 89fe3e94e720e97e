/*
 * Names the enter and exit events for the data layer under their member names.
 */
#include "presentation/TriggerEvent.h"

#include "engine/data/Reflection.h"

void TriggerEvent::Reflect(engine::TypeBuilder<TriggerEvent>& t) {
    t.Field("enterEvent", &TriggerEvent::enterEvent).Field("exitEvent", &TriggerEvent::exitEvent);
}
