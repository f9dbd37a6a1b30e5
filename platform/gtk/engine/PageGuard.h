// What the program and its page guard, the module the engine loads into
// every web process, say to each other.
#pragma once

// The guard's folder, beside the executable: the engine loads every module
// in it into each web process.
inline constexpr const char* kPageGuardFolder = "web-process";
inline constexpr const char* kPageGuardModule = "marvo-page-guard.so";
inline constexpr const char* kPageGuardEntry = "webkit_web_extension_initialize";

// To the page: a local address the program has judged, as a navigation, on
// the file it names here; the page may load it once even where its sandbox
// does not show that file.
inline constexpr const char* kJudgedNavigation = "marvo-judged-navigation";

// To the page: a local address the program has refused, and the address of
// its own page that says why; the page's load of the file goes there
// instead, once.
inline constexpr const char* kRefusedNavigation = "marvo-refused-navigation";
