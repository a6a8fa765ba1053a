# The message catalogue. tools/l10n_gen.py turns the message files (ui/l10n/messages/<feature>/<lang>.json)
# into one C++ class per language; it fails the build when a language lacks a message or a message's
# parameters differ between languages. Included from the module's CMakeLists so that the generated
# sources belong to the module's own directory.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(DR_L10N_LANGUAGES ar en sv uk)
set(DR_L10N_TEMPLATE en)
set(DR_L10N_MESSAGES_DIR ${CMAKE_CURRENT_LIST_DIR}/messages)
set(DR_L10N_OUT_DIR ${CMAKE_BINARY_DIR}/generated/ui/ui/l10n)
set(DR_L10N_GENERATOR ${CMAKE_SOURCE_DIR}/tools/l10n_gen.py)

file(GLOB_RECURSE DR_L10N_MESSAGE_FILES CONFIGURE_DEPENDS ${DR_L10N_MESSAGES_DIR}/*.json)
# The list of message files, rewritten only when it changes: removing a file or a feature folder
# then regenerates the catalogue too (a removed input alone would not).
list(JOIN DR_L10N_MESSAGE_FILES "\n" DR_L10N_FILE_LIST)
file(CONFIGURE OUTPUT ${DR_L10N_OUT_DIR}/message_files.txt CONTENT "${DR_L10N_FILE_LIST}\n")
set(DR_L10N_OUTPUTS
  ${DR_L10N_OUT_DIR}/app_localizations_messages.h
  ${DR_L10N_OUT_DIR}/app_localizations_languages.h)
foreach(lang IN LISTS DR_L10N_LANGUAGES)
  list(APPEND DR_L10N_OUTPUTS ${DR_L10N_OUT_DIR}/app_localizations_${lang}.cpp)
endforeach()
list(JOIN DR_L10N_LANGUAGES "," DR_L10N_LANGUAGE_ARG)

add_custom_command(
  OUTPUT ${DR_L10N_OUTPUTS}
  COMMAND Python3::Interpreter ${DR_L10N_GENERATOR}
    --messages ${DR_L10N_MESSAGES_DIR}
    --languages ${DR_L10N_LANGUAGE_ARG}
    --template ${DR_L10N_TEMPLATE}
    --out ${CMAKE_BINARY_DIR}/generated/ui
  DEPENDS ${DR_L10N_GENERATOR} ${DR_L10N_MESSAGE_FILES} ${DR_L10N_OUT_DIR}/message_files.txt
  COMMENT "Generating the message catalogue"
  VERBATIM)

target_sources(app_ui PRIVATE ${DR_L10N_OUTPUTS})
