# The speech library: sherpa-onnx's C interface and the ONNX runtime, release 1.13.8 from the pinned
# npm package (installed by scripts/setup under tools/node_modules). Both are placed beside the
# application module in bin/data, where the module loads them at run time; nothing links them.
set(DR_SPEECH_VERSION "1.13.8")
set(DR_SPEECH_PACKAGE_DIR "${CMAKE_SOURCE_DIR}/tools/node_modules/sherpa-onnx-linux-x64")
set(DR_SPEECH_LIBRARY_DIR "${DR_BIN_DIR}/data")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  if(NOT EXISTS "${DR_SPEECH_PACKAGE_DIR}/package.json")
    message(FATAL_ERROR "The speech library package is missing (${DR_SPEECH_PACKAGE_DIR}): run scripts/setup "
      "(npm package sherpa-onnx-linux-x64@${DR_SPEECH_VERSION})")
  endif()
  file(READ "${DR_SPEECH_PACKAGE_DIR}/package.json" dr_speech_package_json)
  string(JSON dr_speech_package_version GET "${dr_speech_package_json}" version)
  if(NOT dr_speech_package_version STREQUAL DR_SPEECH_VERSION)
    message(FATAL_ERROR "The speech library package is release ${dr_speech_package_version}; the module's "
      "declarations are for ${DR_SPEECH_VERSION}: run scripts/setup")
  endif()
  foreach(dr_speech_library libsherpa-onnx-c-api.so libonnxruntime.so)
    configure_file("${DR_SPEECH_PACKAGE_DIR}/${dr_speech_library}" "${DR_SPEECH_LIBRARY_DIR}/${dr_speech_library}"
      COPYONLY)
  endforeach()
else()
  message(WARNING "No speech library package for ${CMAKE_SYSTEM_NAME}/${CMAKE_SYSTEM_PROCESSOR}: "
    "on-device speech will report the library missing")
endif()
