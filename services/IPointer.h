// One pointer as the game reads it: where it is and where it was pressed, in pixels and in
// normalised screen units (the shorter screen side spans 0 to 1), whether it is down and since when.
#pragma once

#include "engine/core/Math.h"

#include <chrono>
#include <cstdint>

namespace Pelkin {

class IPointer {
public:
    virtual ~IPointer() = default;
    virtual engine::Vector2 ScreenPosition() const = 0;
    virtual engine::Vector2 NormalizedScreenPosition() const = 0;
    virtual engine::Vector2 DownScreenPosition() const = 0;
    virtual engine::Vector2 DownNormalizedScreenPosition() const = 0;
    virtual engine::Vector2 DownScreenPositionDelta() const = 0;
    virtual engine::Vector2 DownNormalizedScreenPositionDelta() const = 0;
    virtual bool Down() const = 0;
    virtual int32_t Id() const = 0;
    virtual std::chrono::system_clock::time_point DownTime() const = 0;
    virtual void ResetDownPointer() = 0;
};

} // namespace Pelkin
