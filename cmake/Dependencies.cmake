# Everything the project builds with comes from Debian packages (see ./zc).
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)

# spdlog and fmt are used header-only so the shipped plug-in does not depend
# on libspdlog.so / libfmt.so being installed on a user's machine.
add_library(zc_logging_deps INTERFACE)
target_link_libraries(zc_logging_deps INTERFACE spdlog::spdlog_header_only fmt::fmt-header-only Threads::Threads)
target_compile_definitions(zc_logging_deps INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)

add_library(zc_asio_deps INTERFACE)
target_link_libraries(zc_asio_deps INTERFACE Boost::headers Threads::Threads)
target_compile_definitions(zc_asio_deps INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_BIND_GLOBAL_PLACEHOLDERS)

if(ZC_BUILD_PLUGIN)
  find_package(JUCE CONFIG REQUIRED)
endif()
if(ZC_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ZC_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(ZC_BUILD_BENCHMARKS OFF)
  endif()
endif()
