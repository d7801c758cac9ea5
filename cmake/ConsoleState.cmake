# Per-instance console state: the 40 ms console cycle, the ordered hand-over of
# host notifications to the thread that may call the host, the choice of that
# thread per host, and the play-position exchange.

# The host-call queue is plain C++ so its thread tests build and run without JUCE.
if(NOT TARGET zcHostCalls)
  add_library(zcHostCalls STATIC ${CMAKE_SOURCE_DIR}/includes/HostCallQueue.cpp)
  target_include_directories(zcHostCalls PUBLIC ${CMAKE_SOURCE_DIR}/includes)
  target_link_libraries(zcHostCalls PRIVATE zc_warnings)
endif()

if(TARGET ZemlarkControl)
  list(APPEND ZC_JUCE_SOURCES
    ${CMAKE_SOURCE_DIR}/includes/ZCLocalProcessorData.cpp
    ${CMAKE_SOURCE_DIR}/includes/HostNotifier.cpp
    ${CMAKE_SOURCE_DIR}/includes/HostDelivery.cpp)
  list(APPEND ZC_JUCE_EXTRA_LIBRARIES zcHostCalls)
endif()
