// Number formatting for the props' log lines: the shortest text that reads back as the same float.
#pragma once

#include <string>

std::string FormatNumber(float value);
