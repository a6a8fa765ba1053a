/* The C interface that the module expects of the on-device language-model runtime's library. The
 * module loads the library at run time and resolves these symbols by name; a library without one of
 * them counts as no runtime at all.
 *
 * Each function is exported under the name of its type without the "_fn" ending
 * (dr_lm_initialize_fn -> dr_lm_initialize).
 *
 * Conventions:
 * - Every function that returns int gives 0 on success and anything else on failure; after a
 *   failure dr_lm_last_error() describes it (UTF-8, owned by the library, valid until the next call
 *   on the same thread).
 * - The module makes every call from one worker thread, one call at a time.
 * - Texts are UTF-8 and NUL-terminated. Texts the library hands out (char** out) are freed with
 *   dr_lm_free.
 * - A progress callback is called on the library's thread of choice during dr_lm_install only.
 */
#ifndef DR_LANGUAGE_MODEL_RUNTIME_ABI_H
#define DR_LANGUAGE_MODEL_RUNTIME_ABI_H

#ifdef __cplusplus
extern "C" {
#endif

#define DR_LM_ABI_VERSION 1

/* dr_lm_install: file types and model types. */
#define DR_LM_FILE_TASK 0
#define DR_LM_FILE_LITERTLM 1
#define DR_LM_MODEL_QWEN 0
#define DR_LM_MODEL_GEMMA4 1

/* dr_lm_open: preferred backend. */
#define DR_LM_BACKEND_CPU 0
#define DR_LM_BACKEND_GPU 1

/* dr_lm_chat_settings.tool_choice */
#define DR_LM_TOOL_CHOICE_AUTO 0

typedef struct dr_lm_model dr_lm_model;
typedef struct dr_lm_session dr_lm_session;
typedef struct dr_lm_chat dr_lm_chat;

typedef struct dr_lm_sampling {
  float temperature;
  int top_k;
  float top_p;
  int random_seed;
} dr_lm_sampling;

typedef struct dr_lm_chat_settings {
  dr_lm_sampling sampling;
  int token_buffer;
  int function_calls; /* 0 or 1 */
  int tool_choice;
  int model_type;
} dr_lm_chat_settings;

typedef void (*dr_lm_progress_fn)(int percent, void* user);

/* The version of this interface the library implements; the module wants DR_LM_ABI_VERSION. */
typedef int (*dr_lm_abi_version_fn)(void);
typedef const char* (*dr_lm_last_error_fn)(void);
typedef void (*dr_lm_free_fn)(char* text);

typedef int (*dr_lm_initialize_fn)(void);
/* *installed becomes 1 when a model file of that name is installed, else 0. */
typedef int (*dr_lm_is_installed_fn)(const char* file_name, int* installed);
/* Downloads the model from url unless its file is installed, and makes it the active model. */
typedef int (*dr_lm_install_fn)(const char* url, int file_type, int model_type, dr_lm_progress_fn progress,
                                void* user);
/* Opens the active model; fails when none was installed. */
typedef int (*dr_lm_open_fn)(int max_tokens, int preferred_backend, dr_lm_model** out);
/* The backend the open model runs on, e.g. "gpu"; owned by the model. */
typedef const char* (*dr_lm_model_backend_fn)(const dr_lm_model* model);
/* Frees the model and everything it holds; the handle is invalid afterwards, also on failure. */
typedef int (*dr_lm_model_close_fn)(dr_lm_model* model);

typedef int (*dr_lm_session_open_fn)(dr_lm_model* model, const dr_lm_sampling* sampling,
                                     const char* system_instruction, dr_lm_session** out);
typedef int (*dr_lm_session_add_text_fn)(dr_lm_session* session, const char* text);
/* The next piece of the streamed answer in *piece, or NULL in *piece at the end of the answer. */
typedef int (*dr_lm_session_next_fn)(dr_lm_session* session, char** piece);
typedef int (*dr_lm_session_close_fn)(dr_lm_session* session);

/* tools_json: a JSON array of {"name", "description", "parameters"} (a JSON schema object). */
typedef int (*dr_lm_chat_open_fn)(dr_lm_model* model, const dr_lm_chat_settings* settings,
                                  const char* system_instruction, const char* tools_json, dr_lm_chat** out);
typedef int (*dr_lm_chat_add_text_fn)(dr_lm_chat* chat, const char* text);
typedef int (*dr_lm_chat_add_tool_response_fn)(dr_lm_chat* chat, const char* tool_name, const char* json);
/* The next response in *response_json: {"text": "..."} or
 * {"functionCalls": [{"name": "...", "args": {...}}, ...]}. */
typedef int (*dr_lm_chat_respond_fn)(dr_lm_chat* chat, char** response_json);
typedef int (*dr_lm_chat_close_fn)(dr_lm_chat* chat);

#ifdef __cplusplus
}
#endif

#endif /* DR_LANGUAGE_MODEL_RUNTIME_ABI_H */
