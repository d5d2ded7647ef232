#include "common/Applicationutils.h"

#include "common/Stringutils.h"

std::string ProductName() { return "Lodrex"; }
std::string ProductVersionText() { return "5.04"; }
double ProductVersionNumber() { return ParseFloatDot(ProductVersionText()); }

std::string MainWindowTitle(const std::string& extra) {
    std::string title = std::string(kMakerWord) + " - " + ProductName();
    if (!extra.empty())
        title += " " + extra;
    return title + " - " + ProductVersionText();
}
