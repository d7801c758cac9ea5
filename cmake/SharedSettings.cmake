# Preferences, timecode and keystrokes to the host.
#
# zcShared is plain C++ (timecode maths in includes/shared, the keystroke rules and
# the platform keystroke sender in stdHelpers) so its tests build without JUCE; the
# preferences file itself is JUCE's and goes into the plug-in's shared code
# (includes/instance). Included by cmake/Plugin.cmake, and by tests/shared when the
# plug-in is not built.

if(NOT TARGET zcShared)
  add_library(zcShared STATIC
    ${CMAKE_SOURCE_DIR}/includes/shared/TimeCode.cpp
    ${CMAKE_SOURCE_DIR}/stdHelpers/CSimKey.cpp
    ${CMAKE_SOURCE_DIR}/stdHelpers/HeldKeys.cpp
    ${CMAKE_SOURCE_DIR}/stdHelpers/KeySenderNull.cpp)
  target_include_directories(zcShared PUBLIC ${CMAKE_SOURCE_DIR}/includes/shared)
  target_link_libraries(zcShared PUBLIC stdHelpers PRIVATE zc_warnings)

  # X11 headers only: libX11 and libXtst are opened at run time (dlopen), so
  # the plug-in gains no link-time dependency on them.
  find_path(ZC_X11_INCLUDE_DIR X11/Xlib.h)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND ZC_X11_INCLUDE_DIR)
    target_sources(zcShared PRIVATE ${CMAKE_SOURCE_DIR}/stdHelpers/KeySenderX11.cpp)
    target_include_directories(zcShared PRIVATE ${ZC_X11_INCLUDE_DIR})
    target_compile_definitions(zcShared PRIVATE ZC_X11_KEYS=1)
    target_link_libraries(zcShared PRIVATE ${CMAKE_DL_LIBS})
    set(ZC_X11_KEYS ON)
  else()
    target_compile_definitions(zcShared PRIVATE ZC_X11_KEYS=0)
    set(ZC_X11_KEYS OFF)
  endif()
  set(ZC_X11_KEYS ${ZC_X11_KEYS} CACHE INTERNAL "Keystrokes to the host go through X11")
endif()

if(TARGET ZemlarkControl)
  list(APPEND ZC_JUCE_SOURCES ${CMAKE_SOURCE_DIR}/includes/instance/ZCPreferences.cpp)
  list(APPEND ZC_JUCE_EXTRA_LIBRARIES zcShared)
endif()
