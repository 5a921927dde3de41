# The desktop package: `cpack -G DEB` in the build folder makes
# trihop_<version>_<arch>.deb of what `cmake --install` puts under /usr (the
# program, its resources, the .desktop entry and the icons, the copyright
# file, the changelog and the manual page; see app/CMakeLists.txt).
# Dependencies: those of the program's linked libraries (dpkg-shlibdeps), and
# the libraries the engine opens itself when first needed
# (engine/platform/internal/LateLibrary.h), which dpkg-shlibdeps cannot see.
# scripts/check-deb installs it in a clean Debian 12 root and plays from it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trihop)
set(CPACK_PACKAGE_VENDOR "VEXO")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-touch arcade game")
set(CPACK_PACKAGE_DESCRIPTION "\
A ball stands on the ground and things are launched at it; each tap
jumps, three times at most before it lands. Coins buy characters, keys
open boxes of coins. Plays in a window; --headless runs it without one.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "trihop developers <trihop@vexo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time (engine/display/LateSdl.cpp, engine/ui/LateTtf.cpp,
# engine/network/LateCurl.cpp, engine/audio/LateMixer.cpp,
# engine/render/LateImage.cpp): libSDL2-2.0.so.0, libSDL2_ttf-2.0.so.0,
# libcurl.so.4, libSDL2_mixer-2.0.so.0, libSDL2_image-2.0.so.0. The versions
# are those Debian's symbols files give for the newest function used of each
# (SDL_ResetHint, TTF_Init and the rest of SDL_ttf's, curl_multi_wakeup,
# Mix_LoadWAV, IMG_Load). The shlibdeps list is added after these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-2.0-0 (>= 2.24.0), libsdl2-ttf-2.0-0 (>= 2.0.15), libcurl4 (>= 7.68.0), libsdl2-mixer-2.0-0 (>= 2.6.0), libsdl2-image-2.0-0 (>= 2.0.5)")
set(CPACK_STRIP_FILES ON)
# Window mode draws through Mesa when there is no other GL driver.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
