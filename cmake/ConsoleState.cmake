# Per-instance console state: the 40 ms console cycle, the ordered hand-over of
# host notifications to the message thread, and the play-position exchange.
list(APPEND ZC_JUCE_SOURCES
  ${CMAKE_SOURCE_DIR}/includes/ZCLocalProcessorData.cpp
  ${CMAKE_SOURCE_DIR}/includes/HostNotifier.cpp)
