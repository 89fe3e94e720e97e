// A part of the slash man that takes part in a slash (the chain): switched on when the rig is
// placed and off when it has flown away.
#pragma once

class ISlashModule {
public:
    virtual ~ISlashModule() = default;
    virtual void Activate(float dragRatio) = 0;
    virtual void Deactivate() = 0;
};
