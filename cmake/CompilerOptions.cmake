# Shared warning set for the project's own code (never applied to JUCE's modules).
add_library(zc_warnings INTERFACE)
target_compile_options(zc_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# Keep statics (Boost.Asio's in particular) out of the global "GNU unique"
# table so a host's dlclose really unloads the plug-in.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()

# The checking builds (sanitizers, fuzzing) use -O1 and line tables only (-g1): reports
# keep their functions, files and lines, and JUCE's large units compile about 2.4 times
# faster than at -O2 -g (juce_gui_basics under ASan: 157 s instead of 376 s).
if(ZC_TSAN OR ZC_ASAN OR ZC_FUZZ)
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer)
endif()
if(ZC_TSAN)
  # Boost.Asio uses standalone fences, which TSan cannot model; it says so on every file.
  add_compile_options(-fsanitize=thread -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()
if(ZC_ASAN)
  add_compile_options(-fsanitize=address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
