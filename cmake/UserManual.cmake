# The user manual: docs/USER_MANUAL.md made into "ZemlarkControl Plugin User Manual.pdf"
# with lowdown (Markdown to ms) and groff (ms to PDF), both small Debian packages.
# Part of the default build when both are installed; without them the build and the
# tests go on, and the plug-in shows its "Warning" box when the manual is asked for.

find_program(ZC_LOWDOWN lowdown)
find_program(ZC_GROFF groff)

set(ZC_USER_MANUAL_NAME "ZemlarkControl Plugin User Manual.pdf")
set(ZC_USER_MANUAL_SOURCE ${CMAKE_SOURCE_DIR}/docs/USER_MANUAL.md)

if(ZC_LOWDOWN AND ZC_GROFF)
  set(ZC_USER_MANUAL_PDF "${CMAKE_BINARY_DIR}/manual/${ZC_USER_MANUAL_NAME}")
  add_custom_command(
    OUTPUT ${ZC_USER_MANUAL_PDF}
    COMMAND ${CMAKE_COMMAND} -DLOWDOWN=${ZC_LOWDOWN} -DGROFF=${ZC_GROFF} -DSOURCE=${ZC_USER_MANUAL_SOURCE}
            -DOUTPUT=${ZC_USER_MANUAL_PDF} -P ${CMAKE_SOURCE_DIR}/cmake/MakeUserManual.cmake
    DEPENDS ${ZC_USER_MANUAL_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/MakeUserManual.cmake
    COMMENT "Building the user manual (PDF)"
    VERBATIM)
  add_custom_target(zcUserManual ALL DEPENDS ${ZC_USER_MANUAL_PDF})
else()
  set(ZC_USER_MANUAL_PDF "")
  message(STATUS "lowdown or groff not found: the user manual PDF is not built")
endif()
