// The program's own texts, in Windows-1251.
#pragma once

// "Сведения о Marvo"
inline constexpr const char kApplicationTitle[] = "\xD1\xE2\xE5\xE4\xE5\xED\xE8\xFF \xEE Marvo";

// "Не могу загрузить", a carriage return, "   marvo.htm !"
inline constexpr const char kLoadFailureMessage[] =
    "\xCD\xE5 \xEC\xEE\xE3\xF3 \xE7\xE0\xE3\xF0\xF3\xE7\xE8\xF2\xFC\r   marvo.htm !";
