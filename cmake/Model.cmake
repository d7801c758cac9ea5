# The control model (control table and value display laws): plain C++, no JUCE.
add_library(zcModel STATIC
  ${CMAKE_SOURCE_DIR}/includes/ZemDefs.cpp
  ${CMAKE_SOURCE_DIR}/includes/TextValues.cpp
  ${CMAKE_SOURCE_DIR}/includes/EQLookupTables.cpp
)
target_include_directories(zcModel PUBLIC ${CMAKE_SOURCE_DIR}/includes)
target_link_libraries(zcModel PUBLIC stdHelpers PRIVATE zc_warnings)

# The EQ knob texts are generated, not hand-written: build zcEqTables to rewrite
# includes/EQLookupTables.cpp after changing the generator.
add_executable(zcEqTablesGen ${CMAKE_SOURCE_DIR}/tools/eqtables/genEqTables.cpp)
target_link_libraries(zcEqTablesGen PRIVATE zc_warnings)
add_custom_target(zcEqTables
  COMMAND zcEqTablesGen ${CMAKE_SOURCE_DIR}/includes/EQLookupTables.cpp
  COMMENT "Generating includes/EQLookupTables.cpp"
  VERBATIM
)
