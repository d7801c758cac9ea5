# Install rules in the usual Linux folders: `cmake --install <build> [--prefix P]`, the
# Debian package (Packaging.cmake) and ./zc run's per-user install all go through them.
include(GNUInstallDirs)

# Hosts look for plug-ins in lib/vst, lib/vst3 and lib/lv2 under /usr and /usr/local (never
# in the multiarch library folder). A relative folder is under the prefix; ./zc run gives the
# user's own ~/.vst, ~/.vst3 and ~/.lv2.
set(ZC_INSTALL_VST2_DIR lib/vst CACHE STRING "Folder for the VST2 plug-in (relative: under the prefix)")
set(ZC_INSTALL_VST3_DIR lib/vst3 CACHE STRING "Folder for the VST3 bundle (relative: under the prefix)")
set(ZC_INSTALL_LV2_DIR lib/lv2 CACHE STRING "Folder for the LV2 bundle (relative: under the prefix)")
# The plug-in looks for its manual in <data dir>/ZemlarkControl (XDG_DATA_HOME, XDG_DATA_DIRS).
set(ZC_INSTALL_MANUAL_DIR ${CMAKE_INSTALL_DATADIR}/ZemlarkControl)
set(ZC_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zemlarkcontrol)
# Installing and packaging take what was built; they do not build everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(NOT TARGET ZemlarkControl_VST3)
  return()
endif()

set(ZC_LIBRARY_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS ZemlarkControl_VST LIBRARY DESTINATION ${ZC_INSTALL_VST2_DIR} PERMISSIONS ${ZC_LIBRARY_PERMISSIONS})
foreach(format VST3 LV2)
  get_target_property(bundle ZemlarkControl_${format} JUCE_PLUGIN_ARTEFACT_FILE)
  install(DIRECTORY ${bundle} DESTINATION ${ZC_INSTALL_${format}_DIR} FILE_PERMISSIONS ${ZC_LIBRARY_PERMISSIONS})
  # A bundle is installed as a folder, which --strip (and CPack's CPACK_STRIP_FILES) leaves
  # alone: its binary is stripped here.
  get_filename_component(bundleName ${bundle} NAME)
  set(folder ${ZC_INSTALL_${format}_DIR})
  if(NOT IS_ABSOLUTE ${folder})
    set(folder "\${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      file(GLOB_RECURSE binaries \"\$ENV{DESTDIR}${folder}/${bundleName}/*.so\")
      foreach(binary IN LISTS binaries)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note \"\${binary}\")
      endforeach()
    endif()")
endforeach()

install(TARGETS ZemlarkControl_Standalone zc-console-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zc-session-host)
  install(TARGETS zc-session-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(ZC_USER_MANUAL_PDF)
  install(FILES ${ZC_USER_MANUAL_PDF} DESTINATION ${ZC_INSTALL_MANUAL_DIR})
endif()

# Debian's copyright file and changelog beside the licence and the README.
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
find_program(ZC_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${ZC_GZIP} -9nkf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog
  VERBATIM)
add_custom_target(zcChangelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES LICENSE README.md cmake/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${ZC_INSTALL_DOC_DIR})

# Man pages of the two tools, made from their --help by help2man.
find_program(ZC_HELP2MAN help2man)
if(NOT ZC_HELP2MAN)
  message(STATUS "help2man not found: the tools' man pages are not built")
  return()
endif()
set(ZC_MAN_PAGES "")
foreach(tool zc-console-sim zc-session-host)
  if(NOT TARGET ${tool})
    continue()
  endif()
  if(tool STREQUAL "zc-console-sim")
    set(summary "stand-in for the Zemlark console, for trying ZemlarkControl without one")
  else()
    set(summary "headless host for the ZemlarkControl plug-ins, with a live demo")
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
  # ZEMLARK_CONSOLE_PORT: the session host's --help must not take the console's port.
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env ZEMLARK_CONSOLE_PORT=0
            ${ZC_HELP2MAN} --no-info --no-discard-stderr --section=1 --version-string=${PROJECT_VERSION}
            --name=${summary} --output=${page} $<TARGET_FILE:${tool}>
    COMMAND ${ZC_GZIP} -9nf ${page}
    DEPENDS ${tool}
    COMMENT "Making the man page of ${tool}"
    VERBATIM)
  list(APPEND ZC_MAN_PAGES ${page}.gz)
endforeach()
add_custom_target(zcManPages ALL DEPENDS ${ZC_MAN_PAGES})
install(FILES ${ZC_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
