# Telvanic: the scanner-control library for native hosts, with the
# in-process Still Image, event and thread layer it runs on.
kelvro_sources(TELVANIC_SOURCES scanner_control platform/sti)
if(TELVANIC_SOURCES)
  add_library(Telvanic SHARED ${TELVANIC_SOURCES})
  target_include_directories(Telvanic PUBLIC
    ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/scanner_control ${CMAKE_SOURCE_DIR}/platform/sti)
  target_link_libraries(Telvanic PUBLIC Threads::Threads)
  target_link_options(Telvanic PRIVATE ${KELVRO_NO_UNDEFINED})
endif()
