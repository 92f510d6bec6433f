# Fuzz targets: every fuzz/*.cpp is one program named fuzz_<file>, linked
# with the engine; kelvro_fuzz builds them all. With KELVRO_FUZZ they take
# libFuzzer's main (scripts/fuzz runs them); in the sanitizer build they take
# a main that runs each file given once (scripts/fuzz --once).
file(GLOB KELVRO_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
add_custom_target(kelvro_fuzz)
foreach(source IN LISTS KELVRO_FUZZ_SOURCES)
  get_filename_component(stem ${source} NAME_WE)
  if(KELVRO_FUZZ)
    add_executable(fuzz_${stem} ${source})
    target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(fuzz_${stem} ${source} ${CMAKE_SOURCE_DIR}/fuzz/driver/RunInputs.cpp)
  endif()
  target_include_directories(fuzz_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_libraries(fuzz_${stem} PRIVATE kelvro_core)
  add_dependencies(kelvro_fuzz fuzz_${stem})
endforeach()
