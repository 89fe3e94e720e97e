// A component that takes named floats from animation clips, e.g. an eyelid component taking
// "eyelid opening". Clips reach every such component on the animated hierarchy (or on the object
// at the curve's path) that says it has the property.
#pragma once

#include <string_view>

namespace engine {

class IAnimatedFloatProperty {
public:
    virtual ~IAnimatedFloatProperty() = default;
    // Asked once when a clip is bound; only components answering true get the values.
    virtual bool HasAnimatedFloat(std::string_view property) const = 0;
    virtual void SetAnimatedFloat(std::string_view property, float value) = 0;
};

} // namespace engine
