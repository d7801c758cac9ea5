# Protocol records, channel usage and the comms manager: plain C++, no JUCE.
add_library(zcProtocol STATIC
  ${CMAKE_SOURCE_DIR}/includes/ZemlarkPluginCommsHelper.cpp
  ${CMAKE_SOURCE_DIR}/includes/ChannelUsage.cpp
)
target_include_directories(zcProtocol PUBLIC ${CMAKE_SOURCE_DIR}/includes)
target_link_libraries(zcProtocol PUBLIC stdHelpers PRIVATE zc_warnings)
if(ZC_FUZZ)
  # Coverage feedback and sanitizers for the fuzz targets, which parse frames through this library.
  target_compile_options(zcProtocol PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(zcProtocol INTERFACE -fsanitize=address,undefined)
endif()
