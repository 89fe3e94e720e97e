// The on-screen frame-rate readout for developers: smoothed average and spike frame rates, the
// render size and dpi, the interstitial timer and the quality knobs. The system service creates
// it on first use and shows or hides it.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class Image;
class Text;
template <class T>
class TypeBuilder;
} // namespace engine

namespace Pelkin::HyperCasual {

class SystemService;

class FpsView : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<FpsView>& t);

    // A canvas with the readout in the top-left corner, hidden, under `parent`.
    static FpsView* Create(engine::Transform* parent);

    bool Visible() const;
    void Show(SystemService* service);
    void Hide();

    void Update() override;

    engine::Handle<engine::Text> text;
    engine::Handle<engine::Image> background;
    // Higher powers weigh long frames more in the spike readout.
    float spikePower = 8;
    // Share of each new frame in the smoothed values, 0 to 1.
    float interpolation = 0.05f;

private:
    engine::Handle<SystemService> systemService;
    float frameTime = 0;
    // Smoothed frame time raised to spikePower.
    float frameTimePowered = 0;
};

} // namespace Pelkin::HyperCasual
