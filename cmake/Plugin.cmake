# The JUCE plug-in: one shared-code library ("ZemlarkControl") and thin format shells.

juce_set_vst2_sdk_path(${CMAKE_SOURCE_DIR}/vst2shim)

# Manufacturer code: fixed for good, hosts' sessions and the VST3 class id depend on it.
set(ZC_MANUFACTURER_CODE KorP)
set(ZC_LV2URI "https://kor-pell.example/plugins/ZemlarkControl")

juce_add_plugin(ZemlarkControl
  PRODUCT_NAME "ZemlarkControl"
  COMPANY_NAME "KOR-Pell"
  COMPANY_WEBSITE "https://kor-pell.example"
  COMPANY_EMAIL "mailto:support@kor-pell.example" # a URI: the LV2 manifest writes it as foaf:mbox
  BUNDLE_ID "com.korpell.ZemlarkControl"
  VERSION 1.60.0
  PLUGIN_MANUFACTURER_CODE ${ZC_MANUFACTURER_CODE}
  PLUGIN_CODE Rvqk
  DESCRIPTION "DAW-side remote of the Zemlark console"
  FORMATS VST VST3 LV2 Standalone
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT FALSE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS FALSE
  VST2_CATEGORY kPlugCategEffect
  VST3_CATEGORIES Fx Tools
  LV2URI ${ZC_LV2URI}
  COPY_PLUGIN_AFTER_BUILD FALSE)

# JUCE 7.0.5's LV2 client with our fixes (juce-patches/README.md: what and why) instead of
# the module's own copy.
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY
  INTERFACE_SOURCES ${CMAKE_SOURCE_DIR}/juce-patches/juce_LV2_Client.cpp)

juce_generate_juce_header(ZemlarkControl)

# includes/instance, ui, screens and plugin share this one target on purpose: JUCE's modules
# are compiled into it once; tests/layout keeps their dependency direction instead. Each of
# those folders adds its own sources, include folder and libraries in its CMakeLists.txt.

set(ZC_JUCE_DEFINITIONS
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  FST_DONT_DEPRECATE_UNKNOWN
  # Every target sees the same URI (the shared code checks it too, not only the LV2 shell).
  JucePlugin_LV2URI="${ZC_LV2URI}")
target_compile_definitions(ZemlarkControl PUBLIC ${ZC_JUCE_DEFINITIONS})

target_link_libraries(ZemlarkControl
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_plugin_client
  PUBLIC
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# fst.h carries unconditional #warning lines; GCC 12 gives false dangling-pointer warnings inside JUCE.
target_compile_options(ZemlarkControl PRIVATE -Wno-cpp $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
foreach(format VST VST3 LV2 Standalone)
  if(TARGET ZemlarkControl_${format})
    target_compile_options(ZemlarkControl_${format} PRIVATE -Wno-cpp $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
  endif()
endforeach()
# Hosts list a VST2 plug-in by its file name: ZemlarkControl.so, not libZemlarkControl.so.
set_target_properties(ZemlarkControl_VST PROPERTIES PREFIX "")

foreach(format VST VST3 LV2)
  target_link_options(ZemlarkControl_${format} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/plugin-exports.map -Wl,--no-undefined)
endforeach()

# The plug-ins carry their own C++ runtime, its symbols hidden by the version script.
# A host that loads a plug-in with RTLD_DEEPBIND (Audacity's VST2 hosting) and has
# copy-relocated libstdc++'s data (std::cerr and co.) into its executable otherwise binds
# the plug-in to libstdc++.so's own, never-constructed copies of them; with its own runtime
# the plug-in's streams and locale are initialised by the plug-in itself, whatever the host
# and however it loads us (tests/hosts: deepbind). Sanitized builds keep the shared runtime
# the sanitizers intercept.
if(NOT ZC_ASAN AND NOT ZC_TSAN AND NOT ZC_FUZZ)
  foreach(format VST VST3 LV2)
    target_link_options(ZemlarkControl_${format} PRIVATE -static-libstdc++ -static-libgcc)
  endforeach()
endif()
