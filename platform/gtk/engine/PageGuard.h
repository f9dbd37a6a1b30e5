// What the program and its page guard, the module the engine loads into
// every web process, say to each other.
#pragma once

// The guard's folder, beside the executable: the engine loads every module
// in it into each web process.
inline constexpr const char* kPageGuardFolder = "web-process";
inline constexpr const char* kPageGuardModule = "marvo-page-guard.so";
inline constexpr const char* kPageGuardEntry = "webkit_web_extension_initialize";

// To the page: a local address the program has refused, and the address of
// its own page that says why; the page's load of the file goes there
// instead, once.
inline constexpr const char* kRefusedNavigation = "marvo-refused-navigation";
