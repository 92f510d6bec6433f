# Fuzz targets: every fuzz/*.cpp is one target; kelvro_fuzz builds them all.
# With KELVRO_FUZZ each is a program of its own named fuzz_<file>, with
# libFuzzer's main (scripts/fuzz runs them). The sanitizer build links them
# all into one program, fuzz_targets, whose first argument names the target
# to run once on each file given after it (scripts/fuzz --once): the engine
# is linked once instead of once per target.
file(GLOB KELVRO_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
add_custom_target(kelvro_fuzz)
if(KELVRO_FUZZ)
  foreach(source IN LISTS KELVRO_FUZZ_SOURCES)
    get_filename_component(stem ${source} NAME_WE)
    add_executable(fuzz_${stem} ${source})
    target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
    target_include_directories(fuzz_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
    target_link_libraries(fuzz_${stem} PRIVATE kelvro_core)
    add_dependencies(kelvro_fuzz fuzz_${stem})
  endforeach()
  return()
endif()

# Each target's entry gets a name of its own; the driver's table lists them.
set(entries "")
foreach(source IN LISTS KELVRO_FUZZ_SOURCES)
  get_filename_component(stem ${source} NAME_WE)
  set_source_files_properties(${source} PROPERTIES
    COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=KelvroFuzz_${stem})
  string(APPEND entries "KELVRO_FUZZ_TARGET(${stem})\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/FuzzTargets.inc CONTENT "${entries}")
add_executable(fuzz_targets ${KELVRO_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/driver/RunInputs.cpp)
target_include_directories(fuzz_targets PRIVATE ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_BINARY_DIR}/fuzz)
target_link_libraries(fuzz_targets PRIVATE kelvro_core)
add_dependencies(kelvro_fuzz fuzz_targets)
