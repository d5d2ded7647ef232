/*
 * Turns a bar-separated filter string into description and pattern pairs, each with the extension
 * its first pattern names. BuildSaveExtensions lists the concrete extensions in filter order.
 * FindExtension looks up an extension in that list, and SaveAsTargetName decides which name a Save
 * As finally writes.
 */
#include "common/Filefilters.h"

#include "common/Stringutils.h"

std::vector<FileFilter> ParseFileFilter(std::string_view filter) {
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    // The "<=" lets an empty filter, or one ending in a bar, yield a last empty part.
    while (begin <= filter.size()) {
        const std::size_t bar = filter.find('|', begin);
        const std::size_t end = bar == std::string_view::npos ? filter.size() : bar;
        parts.push_back(filter.substr(begin, end - begin));
        if (bar == std::string_view::npos)
            break;
        begin = bar + 1;
    }
    std::vector<FileFilter> filters;
    // A trailing description with no pattern after it is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f;
        f.description = std::string(parts[i]);
        f.pattern = std::string(parts[i + 1]);
        // The first pattern of a ";" list names the extension.
        const std::string_view first = parts[i + 1].substr(0, parts[i + 1].find(';'));
        // "*.log;*.txt" gives "log"; "*.*" gives "*"; a pattern without "*." gives "*".
        const std::size_t star = first.find("*.");
        const std::string_view ext =
            star == std::string_view::npos ? std::string_view() : first.substr(star + 2);
        f.extension = ext.empty() ? std::string_view("*") : ext;
        filters.push_back(std::move(f));
    }
    return filters;
}

std::vector<std::string> BuildSaveExtensions(const std::vector<FileFilter>& filters) {
    std::vector<std::string> extensions;
    for (const auto& f : filters)
        if (f.extension != "*")
            extensions.push_back(f.extension);
    return extensions;
}

std::string ExtensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= name)
        return {};
    return path.substr(dot + 1);
}

int FindExtension(const std::vector<std::string>& extensions, std::string_view ext) {
    for (std::size_t i = 0; i < extensions.size(); ++i)
        if (EqualsNoCase(extensions[i], ext))
            return static_cast<int>(i);
    return -1;
}

std::string SaveAsTargetName(const std::string& chosen, std::string_view filterExtension,
                             bool chosenExists) {
    const std::string ext = ExtensionOf(chosen);
    if (ext == filterExtension)
        return chosen;
    if (chosenExists && EqualsNoCase(ext, filterExtension))
        return chosen;
    // "a.txt" with filter "LOG" becomes "a.LOG"; "notes" becomes "notes.LOG".
    const std::string stem =
        ext.empty() ? chosen : chosen.substr(0, chosen.size() - ext.size() - 1);
    return stem + "." + std::string(filterExtension);
}
