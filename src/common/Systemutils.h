#pragma once
// Handing a file, web link or mail address to the desktop.
#include <string>

// Opens target (a file, "http..." link or "mailto:" address) with the
// desktop's default handler; parameters are passed on where the platform can
// use them (a desktop "open" takes none). Returns a value above 32 on success,
// 32 or less on failure; reports nothing itself.
int ShellOpen(const std::string& target, const std::string& parameters);
