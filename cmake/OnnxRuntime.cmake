# ONNX Runtime as scripts/setup unpacks it into third_party/onnxruntime: its headers for the
# sources that include them, a copy of the library in dist/lib where data/app.so loads it
# from when segmentation is first used, and the same file in the install.
set(TAVRIN_ONNXRUNTIME_DIR "${CMAKE_SOURCE_DIR}/third_party/onnxruntime" CACHE PATH
  "ONNX Runtime folder with include/ and lib/libonnxruntime.so.1")
set(ort_lib "${TAVRIN_ONNXRUNTIME_DIR}/lib/libonnxruntime.so.1")
if(NOT EXISTS "${ort_lib}" OR NOT EXISTS "${TAVRIN_ONNXRUNTIME_DIR}/include/onnxruntime_cxx_api.h")
  message(FATAL_ERROR "ONNX Runtime not found in ${TAVRIN_ONNXRUNTIME_DIR}: run scripts/setup")
endif()
file(MAKE_DIRECTORY "${TAVRIN_DIST}/lib")
configure_file("${ort_lib}" "${TAVRIN_DIST}/lib/libonnxruntime.so.1" COPYONLY)
install(FILES "${ort_lib}" DESTINATION lib)
