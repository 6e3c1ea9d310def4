# Third-party libraries. Debian provides all but TensorFlow Lite, which scripts/setup.sh unpacks
# into .deps/tflite.
find_package(Threads REQUIRED)
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc calib3d imgcodecs videoio)
# What the library and the demo use of OpenCV. They read and write image files with libpng and
# libjpeg themselves: OpenCV's image codecs bring some eighty shared libraries (GDAL, GDCM, poppler
# and more) that would take some 25 MB in every host's process. Tests use all of ${OpenCV_LIBS}.
set(MOLK_OPENCV_LIBS opencv_core opencv_imgproc opencv_calib3d)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
if(MOLK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
# Capture devices: libavdevice is loaded when a device is first opened (it brings libavfilter and
# the sound and display servers' libraries), so only its headers are needed to build.
pkg_check_modules(AVDEVICE REQUIRED libavdevice)
find_package(GIF REQUIRED)
# The model format's reader and verifier; flatc generates them.
find_package(FlatBuffers REQUIRED CONFIG)
# EXIF metadata of JPEG images.
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
if(MOLK_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

set(MOLK_TFLITE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/.deps/tflite" CACHE PATH "TensorFlow Lite C library")
if(NOT EXISTS "${MOLK_TFLITE_DIR}/lib/libtensorflowlite_c.so")
  message(FATAL_ERROR "TensorFlow Lite not found in ${MOLK_TFLITE_DIR}: run scripts/setup.sh")
endif()
add_library(tflite::c SHARED IMPORTED GLOBAL)
set_target_properties(tflite::c PROPERTIES
  IMPORTED_LOCATION "${MOLK_TFLITE_DIR}/lib/libtensorflowlite_c.so"
  IMPORTED_NO_SONAME ON
  INTERFACE_INCLUDE_DIRECTORIES "${MOLK_TFLITE_DIR}/include")
# Programs and tests find the library through their rpath, without LD_LIBRARY_PATH.
set(CMAKE_BUILD_RPATH "${MOLK_TFLITE_DIR}/lib")
set(CMAKE_INSTALL_RPATH "${MOLK_TFLITE_DIR}/lib")

# Protocol buffers read the face model's geometry metadata; protoc generates the readers.
find_package(Protobuf REQUIRED)
