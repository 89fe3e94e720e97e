// Where the slash rigs and the player send their hit feedback: sounds and vibration through the
// main system, camera shake through the main camera's shaker. Tests put a recorder in its place.
#pragma once

#include <string>

class SlashFeedback {
public:
    virtual ~SlashFeedback() = default;
    // The main system's guarded sound that replaces a quieter playing instance; -1 when not played.
    virtual int PlaySE2(const std::string& name, float volume, float pitch, bool useRandomPitch) = 0;
    virtual void PlayVibration() = 0;
    virtual void ShakeCamera(float duration, float amount) = 0;

    static SlashFeedback& Current();
    // Null puts the main system's feedback back.
    static void Install(SlashFeedback* feedback);
};
