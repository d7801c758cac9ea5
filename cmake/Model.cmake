# The control model (control table and value display laws): plain C++, no JUCE.
add_library(zcModel STATIC
  ${CMAKE_SOURCE_DIR}/includes/model/ZemDefs.cpp
  ${CMAKE_SOURCE_DIR}/includes/model/TextValues.cpp
  ${CMAKE_SOURCE_DIR}/includes/model/EQLookupTables.cpp
)
target_include_directories(zcModel PUBLIC ${CMAKE_SOURCE_DIR}/includes/model)
target_link_libraries(zcModel PUBLIC stdHelpers PRIVATE zc_warnings)

# The EQ knob texts are generated, not hand-written: build zcEqTables to rewrite
# includes/model/EQLookupTables.cpp after changing the generator.
add_executable(zcEqTablesGen ${CMAKE_SOURCE_DIR}/tools/eqtables/genEqTables.cpp)
target_link_libraries(zcEqTablesGen PRIVATE zc_warnings)
add_custom_target(zcEqTables
  COMMAND zcEqTablesGen ${CMAKE_SOURCE_DIR}/includes/model/EQLookupTables.cpp
  COMMENT "Generating includes/model/EQLookupTables.cpp"
  VERBATIM
)
