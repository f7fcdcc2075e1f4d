#include "platform/module_library.h"

#include <dlfcn.h>

#include <filesystem>

namespace orivex::platform {

std::string companionFilePath(std::string_view name) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // Never a path relative to the current folder, which anyone may fill.
    if (error || !program.is_absolute())
        return {};
    const fs::path folder = program.parent_path();
    const fs::path beside = folder / name;
    if (fs::exists(beside, error))
        return beside.string();
    return (folder.parent_path() / "libexec" / "orivex" / name).string();
}

void* openModuleEntry(const std::string& path, const char* entry, std::string& errorText) {
    // The module's own dependencies are bound now and kept to it: a missing
    // library shows here, not at the first call.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror's text says why; it starts with the module's path unless
        // a library the module needs is what failed.
        const char* reason = ::dlerror();
        const std::string why = reason ? reason : "cannot open the module";
        errorText = why.rfind(path + ":", 0) == 0 ? why : path + ": " + why;
        return nullptr;
    }
    void* function = ::dlsym(module, entry);
    if (!function) {
        errorText = path + ": not a module of this program (it lacks " + entry + ")";
        ::dlclose(module);
        return nullptr;
    }
    return function;
}

} // namespace orivex::platform
