// Registers the camera utilities and the relays and small behaviours with the data layer, so
// level files can carry them and set their fields.
#pragma once

void RegisterPresentationTypes();
