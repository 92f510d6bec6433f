# Qelvane: the driver window dismisser. Its logic lives in a library that the
# tests drive in-process against a stand-in desktop; the program is main().
kelvro_sources(QELVANE_SOURCES window_dismisser platform/windows)
list(FILTER QELVANE_SOURCES EXCLUDE REGEX "/main\\.cpp$")
if(QELVANE_SOURCES)
  add_library(qelvane_core STATIC ${QELVANE_SOURCES})
  target_include_directories(qelvane_core PUBLIC
    ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/window_dismisser ${CMAKE_SOURCE_DIR}/platform/windows)
  add_executable(Qelvane ${CMAKE_SOURCE_DIR}/window_dismisser/main.cpp)
  target_link_libraries(Qelvane PRIVATE qelvane_core)
endif()
