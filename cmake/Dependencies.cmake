# Third-party libraries, all from Debian packages (scripts/install-deps).
# Each becomes an imported target; only the engine (and the asset generator)
# link them directly. The first block is what a phone build has too
# (install-deps group `phone`); the rest is the desktop profile's: the asset
# generator's libraries, the program's command line and JSON, the test tools.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

find_path(CHIPMUNK_INCLUDE_DIR chipmunk/chipmunk.h REQUIRED)
find_library(CHIPMUNK_LIBRARY chipmunk REQUIRED)
add_library(trihop::chipmunk INTERFACE IMPORTED)
target_include_directories(trihop::chipmunk INTERFACE ${CHIPMUNK_INCLUDE_DIR})
target_link_libraries(trihop::chipmunk INTERFACE ${CHIPMUNK_LIBRARY})

# The JNI bridge: a JDK for javac and the JNI headers, and libjvm for the
# tests that start a VM in-process. The JDK is the one javac belongs to
# (Debian's OpenJDK 17), unless JAVA_HOME says otherwise.
if(TRIHOP_JNI)
  find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
  if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
    get_filename_component(_trihop_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
    get_filename_component(_trihop_jdk_bin "${_trihop_javac}" DIRECTORY)
    get_filename_component(JAVA_HOME "${_trihop_jdk_bin}" DIRECTORY)
  endif()
  # Only the headers and libjvm: the headless JDK has no AWT, which FindJNI
  # otherwise asks for.
  find_package(JNI REQUIRED COMPONENTS JVM)
  include(UseJava)
endif()

if(TRIHOP_PROFILE STREQUAL "phone")
  return()
endif()

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

find_path(LAME_INCLUDE_DIR lame/lame.h REQUIRED)
find_library(LAME_LIBRARY mp3lame REQUIRED)
add_library(trihop::lame INTERFACE IMPORTED)
target_include_directories(trihop::lame INTERFACE ${LAME_INCLUDE_DIR})
target_link_libraries(trihop::lame INTERFACE ${LAME_LIBRARY})

find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 REQUIRED)

if(TRIHOP_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(TRIHOP_BENCH)
  find_package(benchmark REQUIRED)
endif()
