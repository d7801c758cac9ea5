# Runs CheckLayers.cmake over violations/, a tree with one of each kind of breach,
# and fails unless the check fails and names every one of them.
#   cmake -DCHECK=<CheckLayers.cmake> -DSOURCE_DIR=<violations> -P CheckLayersCatches.cmake
cmake_minimum_required(VERSION 3.22)

execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -P ${CHECK}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree that breaks the layers")
endif()

set(expected
  "includes/model/Low.h: model includes High.h of plugin, which is not below it"
  "stdHelpers/Bottom.h: stdHelpers includes Low.h of model, which is not below it"
  "includes/protocol/UsesJuce.h: includes <JuceHeader.h>, but protocol builds without JUCE"
  "Twice.h: in instance and in ui"
  "includes/extra/Stray.h: not in a folder of the layer table"
  "includes/plugin/ByPath.cpp: includes \"../model/Low.h\" by path, not by bare name"
  "include cycle among \\(or leading into one\\): CycleA.h, CycleB.h"
  "layout: 7 violation")
foreach(line IN LISTS expected)
  if(NOT output MATCHES "${line}")
    message(FATAL_ERROR "the layer check did not report: ${line}")
  endif()
endforeach()
