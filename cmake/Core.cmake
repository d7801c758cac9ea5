# Protocol records, channel usage and the comms manager: plain C++, no JUCE.
# Each library's headers sit in its own folder under includes/; a library sees only
# its own folder and those of the libraries it links (docs/ARCHITECTURE.md).
add_library(zcProtocol STATIC
  ${CMAKE_SOURCE_DIR}/includes/protocol/ZemlarkPluginCommsHelper.cpp
  ${CMAKE_SOURCE_DIR}/includes/protocol/ChannelUsage.cpp
  ${CMAKE_SOURCE_DIR}/includes/protocol/ChannelChoice.cpp
  ${CMAKE_SOURCE_DIR}/includes/protocol/FocusMap.cpp
)
target_include_directories(zcProtocol PUBLIC ${CMAKE_SOURCE_DIR}/includes/protocol)
target_link_libraries(zcProtocol PUBLIC zcModel stdHelpers PRIVATE zc_warnings)
if(ZC_FUZZ)
  # Coverage feedback and sanitizers for the fuzz targets, which parse frames through this library.
  target_compile_options(zcProtocol PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(zcProtocol INTERFACE -fsanitize=address,undefined)
endif()

# The console link (includes/link): the process-wide comms manager and its interface
# (the connection all instances share), with the peer filter that decides which
# consoles are served.
add_library(zcCore STATIC
  ${CMAKE_SOURCE_DIR}/includes/link/CommsManager.cpp
  ${CMAKE_SOURCE_DIR}/includes/link/ConsoleClock.cpp
  ${CMAKE_SOURCE_DIR}/includes/link/CommsManagerInterface.cpp
  ${CMAKE_SOURCE_DIR}/includes/link/StoreCheck.cpp
  ${CMAKE_SOURCE_DIR}/includes/link/PeerFilter.cpp
)
target_include_directories(zcCore PUBLIC ${CMAKE_SOURCE_DIR}/includes/link)
target_link_libraries(zcCore PUBLIC zcProtocol zcModel stdHelpers PRIVATE zc_warnings)
if(ZC_FUZZ)
  target_compile_options(zcCore PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
endif()

# The stand-in console the manager tests connect with (and zc-console-sim).
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/console-sim ${CMAKE_BINARY_DIR}/tools/console-sim)
