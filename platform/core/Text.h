// Conversions between the program's 8-bit texts, UTF-8 (what the toolkit
// speaks) and UTF-16 (what the browser takes).
#pragma once

#include "Types.h"

// The code page in which the running system reports file names and in which
// addresses are built: UTF-8 on this system.
const char* SystemAnsiCodePage();

// The code page of the program's own texts.
constexpr const char* kProgramCodePage = "WINDOWS-1251";

// Each raises Exception when the text is not valid in its source encoding.
std::string AnsiToUtf8(const AnsiString& text, const char* codePage = kProgramCodePage);
WideString AnsiToWide(const AnsiString& text, const char* codePage);
std::string WideToUtf8(const WideString& text);
WideString Utf8ToWide(const std::string& text);

bool IsValidUtf8(const std::string& text);

// A program text for display: its UTF-8 form, or empty where it cannot be
// converted (a caption is better blank than an exception in the middle of a
// paint or a close).
std::string DisplayText(const AnsiString& text);
