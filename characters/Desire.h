// A small accumulator of urges over an enumeration: each urge grows at its own rate, the strongest
// is picked on update, and once it reaches the threshold its owner acts on it and clears it.
// The background characters use it for their urge to walk.
#pragma once

#include <limits>
#include <map>

template <class T, int COUNT>
class Desire {
public:
    static constexpr float DEFAULT_INITIAL_VALUE = 0;
    static constexpr float DEFAULT_ACCUMULATED_VALUE = 1;
    static constexpr float THRESHOLD = 1;

    struct DesireOptions {
        float InitialValue = DEFAULT_INITIAL_VALUE;
        // Growth per second.
        float AccumulatedValue = DEFAULT_ACCUMULATED_VALUE;
    };

    Desire() {
        for (int v = 0; v < COUNT; ++v) AddDesire(static_cast<T>(v));
    }

    T MaximumDesire() const { return maximumDesire; }
    float MaximumDesireValue() const {
        auto it = desires.find(maximumDesire);
        return it == desires.end() ? 0.0f : it->second;
    }
    float Value(T type) const {
        auto it = desires.find(type);
        return it == desires.end() ? 0.0f : it->second;
    }
    bool Check() const { return MaximumDesireValue() >= THRESHOLD; }
    // To zero, not to the option's initial value.
    void ClearDesire(T type) {
        if (desires.count(type) && options.count(type)) desires[type] = 0;
    }
    void Dispose() {
        desires.clear();
        options.clear();
    }
    // Without `isImmediate` the current urge stays and only its growth changes.
    void SetOptions(T type, DesireOptions o, bool isImmediate) {
        options[type] = o;
        if (isImmediate) desires[type] = o.InitialValue;
    }
    void Update(float deltaTime) {
        UpdateDesire(deltaTime);
        UpdateMaximumDesire();
    }

private:
    void AddDesire(T type) {
        desires.emplace(type, DEFAULT_INITIAL_VALUE);
        options.emplace(type, DesireOptions{DEFAULT_INITIAL_VALUE, DEFAULT_ACCUMULATED_VALUE});
    }
    void UpdateDesire(float deltaTime) {
        for (const auto& [type, o] : options) desires[type] += o.AccumulatedValue * deltaTime;
    }
    // Ties go to the lowest value.
    void UpdateMaximumDesire() {
        float best = std::numeric_limits<float>::lowest();
        T winner = static_cast<T>(0);
        for (const auto& [type, value] : desires)
            if (value > best) {
                best = value;
                winner = type;
            }
        maximumDesire = winner;
    }

    // Ordered by the enumeration's values, so walks visit them in that order.
    std::map<T, float> desires;
    std::map<T, DesireOptions> options;
    T maximumDesire = static_cast<T>(0);
};
