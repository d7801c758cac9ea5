# Shared warning set for the project's own code (never applied to JUCE's modules).
add_library(zc_warnings INTERFACE)
target_compile_options(zc_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# Keep statics (Boost.Asio's in particular) out of the global "GNU unique"
# table so a host's dlclose really unloads the plug-in.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()

if(ZC_TSAN)
  # Boost.Asio uses standalone fences, which TSan cannot model; it says so on every file.
  add_compile_options(-fsanitize=thread -g -O1 -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()
if(ZC_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
