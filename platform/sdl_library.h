#pragma once

#include <SDL.h>
#include <SDL2_gfxPrimitives.h>

#include <string>

namespace orivex::platform {

// The SDL2 functions the graphics screen calls, by their names without the
// SDL_ prefix.
#define ORIVEX_SDL_FUNCTIONS(F)                                                                    \
    F(GetError)                                                                                    \
    F(GetHint)                                                                                     \
    F(SetHint)                                                                                     \
    F(strcasecmp)                                                                                  \
    F(InitSubSystem)                                                                               \
    F(QuitSubSystem)                                                                               \
    F(GetCurrentVideoDriver)                                                                       \
    F(GetDisplayUsableBounds)                                                                      \
    F(CreateRGBSurfaceWithFormat)                                                                  \
    F(FreeSurface)                                                                                 \
    F(CreateSoftwareRenderer)                                                                      \
    F(CreateWindow)                                                                                \
    F(DestroyWindow)                                                                               \
    F(CreateRenderer)                                                                              \
    F(DestroyRenderer)                                                                             \
    F(CreateTexture)                                                                               \
    F(DestroyTexture)                                                                              \
    F(UpdateTexture)                                                                               \
    F(RenderSetLogicalSize)                                                                        \
    F(RenderSetIntegerScale)                                                                       \
    F(SetRenderDrawBlendMode)                                                                      \
    F(SetRenderDrawColor)                                                                          \
    F(RenderClear)                                                                                 \
    F(RenderCopy)                                                                                  \
    F(RenderPresent)                                                                               \
    F(RenderFlush)                                                                                 \
    F(PollEvent)

// The SDL2_gfx functions it calls, by their own names.
#define ORIVEX_SDL_GFX_FUNCTIONS(F)                                                                \
    F(lineRGBA)                                                                                    \
    F(pixelRGBA)

// SDL2 and SDL2_gfx, opened with dlopen when the graphics screen first
// needs them instead of linked into the programs: the batch commands and
// the console screens then start without mapping SDL and the fifty-odd
// libraries it brings in (sound, Wayland, X11, crypto ...). SDL's headers
// still give the types, the constants and each function's signature.
class SdlLibrary {
  public:
    static constexpr const char* sdlName = "libSDL2-2.0.so.0";
    static constexpr const char* gfxName = "libSDL2_gfx-1.0.so.0";

    SdlLibrary() = default;
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;

    // Opens both libraries and resolves every function, or, when that was
    // done before, nothing. On failure gives false and a reason naming the
    // library or function missing in errorText, and keeps nothing open.
    // Once resolved they stay loaded for the rest of the process: SDL is
    // never shut down as a whole, and a library unloaded with its state in
    // place may leave exit handlers pointing into unmapped code.
    bool load(std::string& errorText);
    bool loaded() const { return sdl_ != nullptr; }

#define ORIVEX_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    ORIVEX_SDL_FUNCTIONS(ORIVEX_SDL_POINTER)
#undef ORIVEX_SDL_POINTER
#define ORIVEX_SDL_GFX_POINTER(name) decltype(&::name) name = nullptr;
    ORIVEX_SDL_GFX_FUNCTIONS(ORIVEX_SDL_GFX_POINTER)
#undef ORIVEX_SDL_GFX_POINTER

  private:
    void* sdl_ = nullptr;
    void* gfx_ = nullptr;
};

} // namespace orivex::platform
