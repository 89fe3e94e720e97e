// One recognised stroke: where each kind of stroke would start, which way it points, how strong
// the drag was and which of the four strokes it is. The slash system emits it on release.
#pragma once

#include "engine/core/Math.h"

namespace engine {
template <class T>
class TypeBuilder;
}

struct SlashData {
    // Start of a down slash.
    engine::Vector3 Origin1{0, 0, 0};
    // Start of an up slash.
    engine::Vector3 Origin2{0, 0, 0};
    // Start of a sweep.
    engine::Vector3 Origin3{0, 0, 0};
    // Near ground point minus far ground point; not normalised.
    engine::Vector3 Direction{0, 0, 0};
    // On-screen drag length, normalised to 0.0286..1.
    float DragRatio = 0;
    // Forward along Direction, world up as up.
    engine::Quaternion Rotation{1, 0, 0, 0};
    // Exactly one of the four is set.
    bool IsDownSlash = false;
    bool IsUpSlash = false;
    bool IsLeftSweep = false;
    bool IsRightSweep = false;

    static void Reflect(engine::TypeBuilder<SlashData>& t);
};
