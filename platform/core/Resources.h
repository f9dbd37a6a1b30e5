#pragma once

#include <string>

// The bytes of a compiled-in resource; raises Exception when it is missing.
std::string ResourceText(const std::string& path);
