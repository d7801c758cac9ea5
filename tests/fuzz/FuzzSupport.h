// Shared by the fuzz targets: broken invariants abort so the fuzzer reports them,
// and debug lines are silenced so the runs stay fast.
#pragma once

#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition)                                                                      \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
            std::abort();                                                                          \
    } while (false)

inline void quietSink(const std::string&) {}
