# The desktop package: `cpack -G DEB` in the build folder makes
# trihop_<version>_<arch>.deb of what `cmake --install` puts under /usr (the
# program, its resources, the .desktop entry and the icon; see
# app/CMakeLists.txt). The package's dependencies come from the program's
# shared libraries (dpkg-shlibdeps). scripts/check-deb installs it in a clean
# Debian 12 root and plays from it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trihop)
set(CPACK_PACKAGE_VENDOR "VEXO")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-touch arcade game")
set(CPACK_PACKAGE_DESCRIPTION
    "A ball stands on the ground and things are launched at it; each tap jumps, three times at most before it lands. Coins buy characters, keys open boxes of coins. Plays in a window; --headless runs it without one.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "trihop developers <trihop@vexo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Window mode draws through Mesa when there is no other GL driver.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
