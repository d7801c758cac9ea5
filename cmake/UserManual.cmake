# The user manual: docs/USER_MANUAL.md made into "ZemlarkControl Plugin User Manual.pdf"
# with lowdown (Markdown to ms), groff (ms to PDF) and, for the pictures, img2pdf and
# poppler's pdfinfo, all small Debian packages. Part of the default build when they are
# installed; without them the build and the tests go on, and the plug-in shows its
# "Warning" box when the manual is asked for.

find_program(ZC_LOWDOWN lowdown)
find_program(ZC_GROFF groff)
find_program(ZC_IMG2PDF img2pdf)
find_program(ZC_PDFINFO pdfinfo)

set(ZC_USER_MANUAL_NAME "ZemlarkControl Plugin User Manual.pdf")
set(ZC_USER_MANUAL_SOURCE ${CMAKE_SOURCE_DIR}/docs/USER_MANUAL.md)
# The window tests write these screenshots; a person looks at them before they are copied here.
file(GLOB ZC_USER_MANUAL_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/screenshots/*.png)

if(ZC_LOWDOWN AND ZC_GROFF AND ZC_IMG2PDF AND ZC_PDFINFO)
  set(ZC_USER_MANUAL_PDF "${CMAKE_BINARY_DIR}/manual/${ZC_USER_MANUAL_NAME}")
  add_custom_command(
    OUTPUT ${ZC_USER_MANUAL_PDF}
    COMMAND ${CMAKE_COMMAND} -DLOWDOWN=${ZC_LOWDOWN} -DGROFF=${ZC_GROFF} -DIMG2PDF=${ZC_IMG2PDF}
            -DSOURCE=${ZC_USER_MANUAL_SOURCE}
            -DOUTPUT=${ZC_USER_MANUAL_PDF} -P ${CMAKE_SOURCE_DIR}/cmake/MakeUserManual.cmake
    DEPENDS ${ZC_USER_MANUAL_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/MakeUserManual.cmake ${ZC_USER_MANUAL_PICTURES}
    COMMENT "Building the user manual (PDF)"
    VERBATIM)
  add_custom_target(zcUserManual ALL DEPENDS ${ZC_USER_MANUAL_PDF})
else()
  set(ZC_USER_MANUAL_PDF "")
  message(STATUS "lowdown, groff, img2pdf or pdfinfo not found: the user manual PDF is not built")
endif()
