# The window's panels (includes/screens): the main screen, the channel strip rows,
# the fader strip and the master panels, built from their constant tables and bound
# to the instance's host parameters and console state.
list(APPEND ZC_JUCE_SOURCES
  ${CMAKE_SOURCE_DIR}/includes/screens/ScreenBase.cpp
  ${CMAKE_SOURCE_DIR}/includes/screens/ScreenDyn.cpp
  ${CMAKE_SOURCE_DIR}/includes/screens/ScreenEQTern.cpp
  ${CMAKE_SOURCE_DIR}/includes/screens/ScreenEQKest.cpp
  ${CMAKE_SOURCE_DIR}/includes/screens/ScreenAutom.cpp
  ${CMAKE_SOURCE_DIR}/includes/screens/ScreenFader.cpp
  ${CMAKE_SOURCE_DIR}/includes/screens/ScreenMasterEvents.cpp
  ${CMAKE_SOURCE_DIR}/includes/screens/ScreenMasterFaders.cpp
  ${CMAKE_SOURCE_DIR}/includes/screens/ScreenOptions.cpp
  ${CMAKE_SOURCE_DIR}/includes/screens/ScreenChannelOptions.cpp
  ${CMAKE_SOURCE_DIR}/includes/screens/MainScreen.cpp)
