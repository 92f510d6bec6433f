# Google Benchmark programs: every .cpp under bench/ is one benchmark program.
file(GLOB KELVRO_BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
if(NOT TARGET kelvro_core)
  return()
endif()
foreach(src IN LISTS KELVRO_BENCHES)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE kelvro_core benchmark::benchmark benchmark::benchmark_main)
  # The tests' file writers make the inputs that are too large to keep.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/kelvro)
  target_compile_definitions(${name} PRIVATE KELVRO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/kelvro")
endforeach()

# The real-image benchmark of scripts/bench-real runs in a Java virtual machine.
if(KELVRO_JAVA AND TARGET kelvro_jar)
  file(GLOB KELVRO_JAVA_BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/java/*.java)
  add_jar(kelvro_bench_jar SOURCES ${KELVRO_JAVA_BENCHES}
    INCLUDE_JARS kelvro_jar OUTPUT_NAME kelvro-bench)
endif()
