#pragma once

#include <span>
#include <string_view>

namespace orivex::serve {

// A file of the page (apps/serve/web/), built into the program.
struct WebFile {
    std::string_view name;
    std::string_view bytes;
};

std::span<const WebFile> webFiles();

} // namespace orivex::serve
