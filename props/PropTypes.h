// Registers the props' component types, records and enums with the data layer so that level
// files can place and wire them.
#pragma once

void RegisterPropTypes();
