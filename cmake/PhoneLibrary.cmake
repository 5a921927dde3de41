# The phone profile's libtrihop.so (target trihop_phone_shared): what an app
# packs and loads with System.loadLibrary("trihop"). The engine, the game,
# the host bridge, the JNI backend and its exported native methods, and the
# activity's native methods (object library trihop_phone, phone/) when the
# tree has them. Nothing of the program (app/), the bot or the desktop host.
#
# Only the JNI entry points are exported: everything is compiled with hidden
# visibility (CMAKE_<LANG>_VISIBILITY_PRESET in the top CMakeLists.txt), the
# static libraries' symbols stay inside (--exclude-libs), and the version
# script lets out nothing but Java_* and JNI_OnLoad. scripts/build-phone
# checks the result.

add_library(trihop_phone_shared SHARED)
set_target_properties(trihop_phone_shared PROPERTIES OUTPUT_NAME trihop)

set(_phone_objects trihop_host_jni)
if(TARGET trihop_phone)
  list(APPEND _phone_objects trihop_phone)
endif()
# Every object of the static libraries goes in, as on the desktop: handlers
# and tables that register themselves at load time must not be dropped for
# want of a reference.
set(_phone_whole trihop_game trihop_host trihop_engine trihop_engine_jni)
set(_phone_whole_files)
foreach(lib ${_phone_whole})
  list(APPEND _phone_whole_files $<TARGET_FILE:${lib}>)
endforeach()

set(_phone_exports ${CMAKE_CURRENT_LIST_DIR}/phone-exports.map)
target_link_libraries(trihop_phone_shared PRIVATE
  ${_phone_objects}
  -Wl,--whole-archive ${_phone_whole_files} -Wl,--no-whole-archive
  ${_phone_whole} ${CMAKE_DL_LIBS})
target_link_options(trihop_phone_shared PRIVATE
  -Wl,--version-script=${_phone_exports} -Wl,--exclude-libs,ALL -Wl,--no-undefined)
set_property(TARGET trihop_phone_shared APPEND PROPERTY LINK_DEPENDS ${_phone_exports})
