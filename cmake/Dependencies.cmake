find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# Only the JNI headers are needed; the AWT component would pull in the
# full (non-headless) runtime.
find_package(JNI REQUIRED COMPONENTS JVM)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler)
pkg_check_modules(DMTX REQUIRED IMPORTED_TARGET libdmtx)

pkg_check_modules(GRAPHICSMAGICK REQUIRED IMPORTED_TARGET GraphicsMagick)
find_package(GIF REQUIRED)

find_path(WMF_INCLUDE_DIR libwmf/api.h REQUIRED)
find_library(WMF_LIBRARY wmf REQUIRED)
find_library(WMFLITE_LIBRARY wmflite REQUIRED)
add_library(WMF::WMF UNKNOWN IMPORTED)
set_target_properties(WMF::WMF PROPERTIES
  IMPORTED_LOCATION ${WMF_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${WMF_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES ${WMFLITE_LIBRARY})

find_package(GTest REQUIRED)
if(KELVRO_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(KELVRO_JAVA)
  find_package(Java 17 REQUIRED COMPONENTS Development)
  include(UseJava)
endif()
