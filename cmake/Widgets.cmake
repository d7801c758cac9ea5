# Console artwork, custom widgets and the confirmation popup.
# The PNGs in resources/ are drawn by tools/artwork (target zc_artwork) and
# committed; the plug-in embeds them as BinaryData (identifiers such as
# BinaryData::_7SegmentGreen_png).

add_subdirectory(${CMAKE_SOURCE_DIR}/tools/artwork ${CMAKE_BINARY_DIR}/tools/artwork)

file(GLOB ZC_ARTWORK_IMAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.png)
list(SORT ZC_ARTWORK_IMAGES)
if(NOT ZC_ARTWORK_IMAGES)
  message(FATAL_ERROR "resources/*.png missing: the artwork is committed with the sources")
endif()
juce_add_binary_data(ZCBinaryData
  NAMESPACE BinaryData
  HEADER_NAME BinaryData.h
  SOURCES ${ZC_ARTWORK_IMAGES})

list(APPEND ZC_JUCE_SOURCES
  ${CMAKE_SOURCE_DIR}/includes/ui/ZemDefsDisplay.cpp
  ${CMAKE_SOURCE_DIR}/includes/ui/ZCLookAndFeel.cpp
  ${CMAKE_SOURCE_DIR}/includes/ui/ZCWidgets.cpp
  ${CMAKE_SOURCE_DIR}/includes/ui/popupYesNo.cpp)
list(APPEND ZC_JUCE_EXTRA_LIBRARIES ZCBinaryData)
