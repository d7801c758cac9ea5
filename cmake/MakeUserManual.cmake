# Builds the user manual's PDF from its Markdown source:
#   cmake -DLOWDOWN=<lowdown> -DGROFF=<groff> -DSOURCE=<md> -DOUTPUT=<pdf> -P MakeUserManual.cmake
# lowdown writes ms macros (no typographic quotes or dashes: "--" is the channel list's
# own text), groff (-ms, tables through tbl, no hyphenation: paths and key names stay
# whole) writes the A4 PDF.
foreach(var LOWDOWN GROFF SOURCE OUTPUT)
  if(NOT ${var})
    message(FATAL_ERROR "MakeUserManual.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
set(partial "${OUTPUT}.part")
# Ragged right: table cells of log lines would otherwise be stretched word by word.
set(prelude "${OUTPUT}.prelude.ms")
file(WRITE "${prelude}" ".na\n")
execute_process(
  COMMAND "${LOWDOWN}" -s -Tms --out-no-smarty "${SOURCE}"
  COMMAND "${GROFF}" -ms -t -k -rHY=0 -Tpdf -dpaper=a4 -P-pa4 "${prelude}" -
  OUTPUT_FILE "${partial}"
  RESULTS_VARIABLE results
  ERROR_VARIABLE errors)
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    file(REMOVE "${partial}")
    message(FATAL_ERROR "the user manual did not build (${results}):\n${errors}")
  endif()
endforeach()
file(RENAME "${partial}" "${OUTPUT}")
