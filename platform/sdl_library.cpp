/*
 * Opens SDL2 and SDL2_gfx at run time and fills the class's function pointers, all of them or
 * none. The header's two function lists drive it: load expands each list once to look the
 * functions up and, after a failure, once more to forget them. The library handles are stored
 * last, so loaded() turns true only when each pointer can be called.
 */
#include "platform/sdl_library.h"

#include <dlfcn.h>

namespace orivex::platform {

namespace {

template <typename Function>
bool resolve(void* library, const char* libraryName, const char* name, Function& function,
             std::string& errorText) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function)
        errorText = std::string(libraryName) + " lacks " + name;
    return function != nullptr;
}

// dlerror's text starts with the library's name when the loader knows why
// it could not open it.
std::string openFailure(const char* libraryName) {
    // Reading dlerror clears its message, so it is read once and kept.
    const char* reason = ::dlerror();
    return reason ? std::string(reason) : std::string("cannot open ") + libraryName;
}

} // namespace

bool SdlLibrary::load(std::string& errorText) {
    if (loaded())
        return true;
    void* sdl = ::dlopen(sdlName, RTLD_NOW | RTLD_LOCAL);
    if (!sdl) {
        errorText = openFailure(sdlName);
        return false;
    }
    // SDL2_gfx names libSDL2 among its own dependencies: it binds to the
    // copy just opened.
    void* gfx = ::dlopen(gfxName, RTLD_NOW | RTLD_LOCAL);
    if (!gfx) {
        // Taken before dlclose, which may replace the loader's message.
        errorText = openFailure(gfxName);
        ::dlclose(sdl);
        return false;
    }
    bool resolved = true;
// After the first failure && skips the remaining lookups, so errorText names the first missing
// function.
#define ORIVEX_SDL_RESOLVE(name)                                                                   \
    resolved = resolved && resolve(sdl, sdlName, "SDL_" #name, name, errorText);
    ORIVEX_SDL_FUNCTIONS(ORIVEX_SDL_RESOLVE)
#undef ORIVEX_SDL_RESOLVE
#define ORIVEX_SDL_GFX_RESOLVE(name)                                                               \
    resolved = resolved && resolve(gfx, gfxName, #name, name, errorText);
    ORIVEX_SDL_GFX_FUNCTIONS(ORIVEX_SDL_GFX_RESOLVE)
#undef ORIVEX_SDL_GFX_RESOLVE
    if (!resolved) {
// Pointers already found would lead into libraries about to be closed.
#define ORIVEX_SDL_FORGET(name) name = nullptr;
        ORIVEX_SDL_FUNCTIONS(ORIVEX_SDL_FORGET)
        ORIVEX_SDL_GFX_FUNCTIONS(ORIVEX_SDL_FORGET)
#undef ORIVEX_SDL_FORGET
        ::dlclose(gfx);
        ::dlclose(sdl);
        return false;
    }
    sdl_ = sdl;
    gfx_ = gfx;
    return true;
}

} // namespace orivex::platform
