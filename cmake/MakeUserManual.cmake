# Builds the user manual's PDF from its Markdown source:
#   cmake -DLOWDOWN=<lowdown> -DGROFF=<groff> -DIMG2PDF=<img2pdf> -DSOURCE=<md> -DOUTPUT=<pdf>
#         -P MakeUserManual.cmake
# lowdown writes ms macros (no typographic quotes or dashes: "--" is the channel list's
# own text), groff (-ms, tables through tbl, no hyphenation: paths and key names stay
# whole) writes the A4 PDF. lowdown's ms output names a picture only in text, so each
# "![caption](file.png)" paragraph becomes the PNG (made a PDF page by img2pdf, lossless)
# placed by groff's PDFPIC, with its caption under it.
foreach(var LOWDOWN GROFF IMG2PDF SOURCE OUTPUT)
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
  OUTPUT_VARIABLE ms
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lowdown failed on ${SOURCE} (${result}):\n${errors}")
endif()

# Pictures: at most the text width (6 inches), at 120 pixels an inch for smaller ones.
get_filename_component(sourceFolder "${SOURCE}" DIRECTORY)
set(images "${folder}/images")
file(MAKE_DIRECTORY "${images}")
set(picture "\\\\fB([^\n]*)\\\\fR \\(Image: \\\\fI([^\n]*\\.png)\\\\fR\\)")
string(REGEX MATCHALL "${picture}" found "${ms}")
foreach(line IN LISTS found)
  string(REGEX REPLACE "${picture}" "\\1" caption "${line}")
  string(REGEX REPLACE "${picture}" "\\2" png "${line}")
  set(png "${sourceFolder}/${png}")
  if(NOT EXISTS "${png}")
    message(FATAL_ERROR "the user manual shows ${png}, which does not exist")
  endif()
  get_filename_component(name "${png}" NAME_WE)
  execute_process(COMMAND "${IMG2PDF}" --output "${images}/${name}.pdf" "${png}"
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "img2pdf failed on ${png}:\n${errors}")
  endif()
  file(READ "${png}" width HEX OFFSET 16 LIMIT 4) # the IHDR chunk's width
  math(EXPR width "0x${width} * 100 / 120")
  if(width GREATER 600)
    set(width 600)
  endif()
  math(EXPR whole "${width} / 100")
  math(EXPR hundredths "${width} % 100")
  if(hundredths LESS 10)
    set(hundredths "0${hundredths}")
  endif()
  set(placed ".KS\n.PDFPIC -C \"${images}/${name}.pdf\" ${whole}.${hundredths}i\n.sp 0.4\n.ce 1\n\\fI${caption}\\fR\n.KE")
  string(REPLACE "${line}" "${placed}" ms "${ms}")
endforeach()
set(source "${OUTPUT}.ms")
file(WRITE "${source}" "${ms}")

# -U: PDFPIC asks pdfinfo for each picture's size.
execute_process(
  COMMAND "${GROFF}" -U -ms -t -k -rHY=0 -Tpdf -dpaper=a4 -P-pa4 "${prelude}" "${source}"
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
