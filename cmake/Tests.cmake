include(GoogleTest)

# A test program of a sanitizer build takes about a second to start and end
# (its instrumented globals are relocated and registered, and memory is
# searched for leaks at exit), which hundreds of one-test runs multiply.
# There each program runs as this many ctest tests, each running its share
# of the program's tests (GoogleTest's sharding); with 0 every test is a
# ctest test of its own, as in the Release build.
if(KELVRO_SANITIZE OR KELVRO_TSAN)
  set(shards 8)
else()
  set(shards 0)
endif()
set(KELVRO_TEST_SHARDS ${shards} CACHE STRING
  "ctest tests per GoogleTest program, each a share of its tests; 0: one per test")

# One GoogleTest program per deliverable; every .cpp of its folder and the
# folders below joins it, and their headers are found by name.
function(kelvro_gtest name dir lib)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.h)
  set(folders)
  foreach(file IN LISTS sources headers)
    get_filename_component(folder ${file} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  if(sources AND TARGET ${lib})
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${lib} GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${folders})
    target_compile_definitions(${name} PRIVATE
      KELVRO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/kelvro"
      KELVRO_BUILD_DIR="${CMAKE_BINARY_DIR}")
    # The tests' own code is optimised lightly in a Release build: the
    # library under test keeps its full optimisation, and the test files,
    # most of the build, compile in about half the time.
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
    if(KELVRO_TEST_SHARDS GREATER 0)
      math(EXPR last "${KELVRO_TEST_SHARDS} - 1")
      foreach(shard RANGE ${last})
        add_test(NAME ${name}.shard${shard} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name}.shard${shard} PROPERTIES LABELS cpp ENVIRONMENT
          "GTEST_TOTAL_SHARDS=${KELVRO_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
      endforeach()
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS cpp)
    endif()
  endif()
endfunction()

kelvro_gtest(kelvro_tests kelvro kelvro_core)
if(TARGET kelvro_tests AND TARGET kelvro_jni)
  target_link_libraries(kelvro_tests PRIVATE kelvro_jni)
endif()
if(TARGET kelvro_tests)
  # Damaged and oversized files kept beside the project, where present.
  set(KELVRO_HOSTILE_FILES "${CMAKE_SOURCE_DIR}/../shared/hostile-files" CACHE PATH
    "Folder of damaged and oversized image files that the tests read")
  target_compile_definitions(kelvro_tests PRIVATE KELVRO_HOSTILE_FILES="${KELVRO_HOSTILE_FILES}")
  set(KELVRO_HOSTILE_GROWTH "${CMAKE_SOURCE_DIR}/../shared/hostile-growth" CACHE PATH
    "Folder of small image files whose pictures once cost far more than their size")
  target_compile_definitions(kelvro_tests PRIVATE KELVRO_HOSTILE_GROWTH="${KELVRO_HOSTILE_GROWTH}")
endif()
# Several readers on several threads, and one reader shared by several
# threads; the ThreadSanitizer build runs it.
kelvro_gtest(kelvro_thread_tests kelvro_threads kelvro_core)
if(TARGET kelvro_thread_tests)
  # Image files of every format, written by the libraries the reader does not use.
  target_sources(kelvro_thread_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/kelvro/imaging/ImageFileFixtures.cpp)
endif()
if(TARGET kelvro_thread_tests AND TARGET kelvro_jni)
  # One reader shared by several threads through the native methods, driven
  # by the scripted Java environment.
  target_sources(kelvro_thread_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/kelvro/java/FakeJni.cpp)
  target_link_libraries(kelvro_thread_tests PRIVATE kelvro_jni)
endif()
kelvro_gtest(telvanic_tests telvanic Telvanic)
kelvro_gtest(qelvane_tests qelvane qelvane_core)

# The Java API is tested from Java, through a real JVM and the built library.
file(GLOB_RECURSE KELVRO_JAVA_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/java/*.java)
if(KELVRO_JAVA AND KELVRO_JAVA_TESTS AND NOT KELVRO_SANITIZE)
  set(JUNIT_JAR /usr/share/java/junit-platform-console-standalone.jar)
  add_jar(kelvro_java_tests SOURCES ${KELVRO_JAVA_TESTS}
    INCLUDE_JARS kelvro_jar ${JUNIT_JAR} OUTPUT_NAME kelvro-tests)
  add_dependencies(kelvro_java_tests Kelvro)
  # -Xcheck:jni makes the virtual machine check every JNI call of the
  # library; a misuse it reports fails the test.
  # The tests tagged "memory" measure the process's resident size: they run
  # in a virtual machine of their own, beside the others.
  set(java_test_command ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Djava.awt.headless=true
      -Djava.library.path=${CMAKE_BINARY_DIR}
      -Dkelvro.testdata=${CMAKE_SOURCE_DIR}/tests/kelvro
      -jar ${JUNIT_JAR} --disable-banner --disable-ansi-colors --fail-if-no-tests
      --class-path ${CMAKE_BINARY_DIR}/kelvro.jar:${CMAKE_BINARY_DIR}/kelvro-tests.jar
      --scan-class-path ${CMAKE_BINARY_DIR}/kelvro-tests.jar)
  add_test(NAME java_api COMMAND ${java_test_command} --exclude-tag memory)
  add_test(NAME java_memory COMMAND ${java_test_command} --include-tag memory)
  set_tests_properties(java_api java_memory PROPERTIES LABELS java
    FAIL_REGULAR_EXPRESSION "WARNING in native method|FATAL ERROR in native method")
endif()
