# Per-instance console state: the 40 ms console cycle, the ordered hand-over of
# host notifications to the thread that may call the host, the choice of that
# thread per host, and the play-position exchange.

# The host-call queue is plain C++ so its thread tests build and run without JUCE;
# hence a folder of its own (includes/hostcalls) rather than includes/instance.
if(NOT TARGET zcHostCalls)
  add_library(zcHostCalls STATIC ${CMAKE_SOURCE_DIR}/includes/hostcalls/HostCallQueue.cpp)
  target_include_directories(zcHostCalls PUBLIC ${CMAKE_SOURCE_DIR}/includes/hostcalls)
  target_link_libraries(zcHostCalls PRIVATE zc_warnings)
endif()

if(TARGET ZemlarkControl)
  list(APPEND ZC_JUCE_SOURCES
    ${CMAKE_SOURCE_DIR}/includes/instance/ZCLocalProcessorData.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/ChannelClaim.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/ConsoleCycle.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/ConsoleRecords.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/FaderNames.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/UserQuestions.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/HostNotifier.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/HostDelivery.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/ConsoleMessageWindow.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/UsableDesktop.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/InstanceTimers.cpp
    ${CMAKE_SOURCE_DIR}/includes/instance/FrameworkMessageThread.cpp)
  # Public: HostNotifier.h includes HostCallQueue.h.
  list(APPEND ZC_JUCE_PUBLIC_LIBRARIES zcHostCalls)
endif()
