# Kelvro: the barcode reader loaded by a Java virtual machine.
# kelvro_core holds every class of the support, imaging and engine areas and
# the kernel-service layer; the unit tests link it directly, libKelvro.so
# adds the JNI entry points and the library's application object.
# The engine's folders, from the reader's stages down to the scan machinery.
set(KELVRO_ENGINE_FOLDERS
  engine/reader
  engine/scan
  engine/decoders/linear
  engine/decoders/pdf417
  engine/decoders/intellimail
  engine/decoders/qr
  engine/decoders/datamatrix
  engine/decoders/shared)
kelvro_sources(KELVRO_CORE_SOURCES support imaging ${KELVRO_ENGINE_FOLDERS} platform/kernel)
if(NOT KELVRO_CORE_SOURCES)
  return()
endif()
add_library(kelvro_core STATIC ${KELVRO_CORE_SOURCES})
list(TRANSFORM KELVRO_ENGINE_FOLDERS PREPEND ${CMAKE_SOURCE_DIR}/
  OUTPUT_VARIABLE KELVRO_ENGINE_INCLUDES)
target_include_directories(kelvro_core PUBLIC
  ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/support ${CMAKE_SOURCE_DIR}/imaging
  ${KELVRO_ENGINE_INCLUDES} ${CMAKE_SOURCE_DIR}/platform/kernel)
target_link_libraries(kelvro_core PUBLIC
  PkgConfig::POPPLER PkgConfig::DMTX PkgConfig::GRAPHICSMAGICK GIF::GIF WMF::WMF
  JPEG::JPEG PNG::PNG TIFF::TIFF ZLIB::ZLIB Freetype::Freetype Threads::Threads ${CMAKE_DL_LIBS})

kelvro_sources(KELVRO_JNI_SOURCES java)
if(NOT KELVRO_JNI_SOURCES)
  return()
endif()
# The JNI layer is compiled once and linked twice: into libKelvro.so, and
# into the C++ tests, which drive the native methods through a scripted
# JNIEnv.
add_library(kelvro_jni OBJECT ${KELVRO_JNI_SOURCES})
target_include_directories(kelvro_jni PUBLIC ${JNI_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/java)
target_link_libraries(kelvro_jni PUBLIC kelvro_core)
add_library(Kelvro SHARED $<TARGET_OBJECTS:kelvro_jni>)
target_link_libraries(Kelvro PRIVATE kelvro_core)
target_link_options(Kelvro PRIVATE ${KELVRO_NO_UNDEFINED})

if(KELVRO_JAVA)
  file(GLOB KELVRO_JAVA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/qvx/zyt/*.java)
  add_jar(kelvro_jar SOURCES ${KELVRO_JAVA_SOURCES} OUTPUT_NAME kelvro)
  # The example program of scripts/read-barcodes.
  file(GLOB KELVRO_EXAMPLE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.java)
  add_jar(kelvro_examples SOURCES ${KELVRO_EXAMPLE_SOURCES}
    INCLUDE_JARS kelvro_jar OUTPUT_NAME kelvro-examples)
endif()
