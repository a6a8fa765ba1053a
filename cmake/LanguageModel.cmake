# The on-device language model: where its files are downloaded from and which library holds its
# runtime. A model address is the file's address in a model repository on a model hosting site
# ("https://<host>/<owner>/<repository>/resolve/main/<file>"); the file name is part of the catalogue
# and must stay as it is. The defaults point at a host that does not exist: a real deployment sets
# these cache variables at configure time.
set(DR_GEMMA_MODEL_URL "https://models.invalid/dizodurorari/gemma/resolve/main/gemma-4-E2B-it.litertlm"
  CACHE STRING "Download address of the Gemma 4 model file (every target but Android)")
set(DR_QWEN_MODEL_URL
  "https://models.invalid/dizodurorari/qwen/resolve/main/Qwen2.5-1.5B-Instruct_multi-prefill-seq_q8_ekv4096.task"
  CACHE STRING "Download address of the Qwen task file (Android targets)")
set(DR_LM_RUNTIME_LIBRARY "dr_lm_runtime" CACHE STRING
  "The language-model runtime library (language_model_runtime_abi.h): a name looked for beside the module and the executable, or an absolute path")

foreach(_dr_pair "DR_GEMMA_MODEL_URL;gemma-4-E2B-it.litertlm"
                 "DR_QWEN_MODEL_URL;Qwen2.5-1.5B-Instruct_multi-prefill-seq_q8_ekv4096.task")
  list(GET _dr_pair 0 _dr_var)
  list(GET _dr_pair 1 _dr_file)
  string(REPLACE "." "\\." _dr_file_re "${_dr_file}")
  if(NOT ${_dr_var} MATCHES "^https://[^/\"\\\\ ]+/[^\"\\\\ ]*/resolve/main/${_dr_file_re}$")
    message(FATAL_ERROR "${_dr_var} must be an https address ending in /resolve/main/${_dr_file}")
  endif()
endforeach()
if(DR_LM_RUNTIME_LIBRARY STREQUAL "" OR DR_LM_RUNTIME_LIBRARY MATCHES "[\"\\\\]")
  message(FATAL_ERROR "DR_LM_RUNTIME_LIBRARY must be a library name or an absolute path (forward slashes)")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/language_model_config.h.in
               ${CMAKE_BINARY_DIR}/generated/platform/language_model_config.h @ONLY)
