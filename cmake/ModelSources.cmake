# Where the recognition and speaker models are downloaded from: the folder of each Whisper model
# repository on the model hosting site (its main branch; each file is fetched from the folder
# address followed by "/" and the file name) and the full address of each speaker-model file.
# The downloader follows redirects only over https, so these must be https addresses.
set(DR_WHISPER_KB_MODELS_URL "https://huggingface.co/csukuangfj/sherpa-onnx-kb-whisper-int8/resolve/main"
    CACHE STRING "Folder of the Swedish-tuned Whisper models (small, medium, large)")
set(DR_WHISPER_SMALL_MODEL_URL "https://huggingface.co/csukuangfj/sherpa-onnx-whisper-small/resolve/main"
    CACHE STRING "Folder of the multilingual Whisper Small model")
set(DR_WHISPER_MEDIUM_MODEL_URL "https://huggingface.co/csukuangfj/sherpa-onnx-whisper-medium/resolve/main"
    CACHE STRING "Folder of the multilingual Whisper Medium model")
set(DR_WHISPER_TURBO_MODEL_URL "https://huggingface.co/csukuangfj/sherpa-onnx-whisper-turbo/resolve/main"
    CACHE STRING "Folder of the multilingual Whisper Large-v3-Turbo model")
set(DR_WHISPER_LARGE_MODEL_URL "https://huggingface.co/csukuangfj/sherpa-onnx-whisper-large/resolve/main"
    CACHE STRING "Folder of the multilingual Whisper Large-v3 model")
set(DR_SPEAKER_TITANET_SMALL_URL
    "https://github.com/k2-fsa/sherpa-onnx/releases/download/speaker-recongition-models/nemo_en_titanet_small.onnx"
    CACHE STRING "Download address of the TitaNet Small speaker-embedding model")
set(DR_SPEAKER_WESPEAKER_CAMPP_URL
    "https://github.com/k2-fsa/sherpa-onnx/releases/download/speaker-recongition-models/wespeaker_en_voxceleb_CAM%2B%2B.onnx"
    CACHE STRING "Download address of the CAM++ speaker-embedding model")

foreach(_dr_model_url DR_WHISPER_KB_MODELS_URL DR_WHISPER_SMALL_MODEL_URL DR_WHISPER_MEDIUM_MODEL_URL
        DR_WHISPER_TURBO_MODEL_URL DR_WHISPER_LARGE_MODEL_URL DR_SPEAKER_TITANET_SMALL_URL
        DR_SPEAKER_WESPEAKER_CAMPP_URL)
  if(NOT "${${_dr_model_url}}" MATCHES "^https://[^\"\\\\]+$")
    message(FATAL_ERROR "${_dr_model_url} must be an https address without quotes or backslashes")
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/model_sources_config.h.in
               ${CMAKE_BINARY_DIR}/generated/recording/model_sources_config.h @ONLY)
