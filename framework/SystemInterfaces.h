// The sub-system contracts the main system calls on the components it finds beneath it: set-up at
// start-up, and game start and end around each level. The service layer implements them.
#pragma once

namespace Corvane {

class ISystemSetup {
public:
    virtual ~ISystemSetup() = default;
    // Once during start-up, before the A/B choices are read.
    virtual void HandleSetup() = 0;
};

class ISystemLateSetup {
public:
    virtual ~ISystemLateSetup() = default;
    // Once, after the players, the input and the saved level index are in place.
    virtual void HandleLateSetup() = 0;
};

class ISystemGameStart {
public:
    virtual ~ISystemGameStart() = default;
    // Each time a level has finished its set-up.
    virtual void HandleGameStart() = 0;
};

class ISystemGameEnd {
public:
    virtual ~ISystemGameEnd() = default;
    // When a level is completed, before the completion timeline; isJustLooped is true only for the
    // first completion of the catalogue's last entry.
    virtual void HandleGameEnd(bool isJustLooped) = 0;
};

} // namespace Corvane
