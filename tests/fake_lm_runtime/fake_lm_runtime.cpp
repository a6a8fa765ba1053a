// A runtime library for the tests of the module's binding: it speaks language_model_runtime_abi.h
// with canned behaviour, and offers a few fake_lm_* functions for the tests to steer and observe it.
//
// Install: an address with "/fail/" fails; one with "/hold/" waits until fake_lm_release_hold.
// A session answers "  ", "<instruction>:", "", " <text>", "\n"; the text "fail" makes reading
// fail after the first piece. A chat answers the user text "tools" with the tools JSON it was given
// as text, and any other text with one call of run_query.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/language_model_runtime_abi.h"

// C linkage keeps the names unmangled and default visibility keeps them exported even when the
// library is built with hidden symbols, so they can be found by name at run time.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// next is the index of the piece to hand out. model points back to the owner, so that closing the
// session can take it off the owner's list.
struct dr_lm_session {
  std::string instruction;
  std::vector<std::string> pieces;
  size_t next = 0;
  bool failReading = false;
  struct dr_lm_model* model = nullptr;
};
// lastText is the latest user text or tool response; the answer depends on it alone.
struct dr_lm_chat {
  std::string tools;
  std::string lastText;
  struct dr_lm_model* model = nullptr;
};
// A model holds its sessions and chats: closing it frees those still open, as the interface says.
struct dr_lm_model {
  std::string backend;
  std::set<dr_lm_session*> sessions;
  std::set<dr_lm_chat*> chats;
  // Deletes directly instead of calling the close functions, which would erase from the set being
  // walked.
  ~dr_lm_model() {
    for (dr_lm_session* session : sessions) delete session;
    for (dr_lm_chat* chat : chats) delete chat;
  }
};

namespace {

// One text per thread: dr_lm_last_error has to be called on the thread whose call failed. A later
// success does not clear it.
thread_local std::string lastError;
// Guards installed and active.
std::mutex mutex;
std::set<std::string> installed;
std::string active;
std::atomic<int> holding{0};
bool holdReleased = false;  // under holdMutex
std::mutex holdMutex;
std::condition_variable holdChanged;
std::atomic<size_t> lastThread{0};
std::atomic<int> openModels{0};

// Records a hash of the calling thread, so that a test can compare it with its own and see on
// which thread the binding made its last call.
void touch() { lastThread = std::hash<std::thread::id>()(std::this_thread::get_id()); }

int fail(const char* message) {
  lastError = message;
  return 1;
}

// Uses malloc because the receiver gives the text back through dr_lm_free, which calls free. The
// extra byte is the terminating zero.
char* copy(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Makes a JSON string of a text that may itself be JSON: {"a":1} becomes "{\"a\":1}".
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

FAKE_EXPORT int dr_lm_abi_version(void) { return DR_LM_ABI_VERSION; }
FAKE_EXPORT const char* dr_lm_last_error(void) { return lastError.c_str(); }
FAKE_EXPORT void dr_lm_free(char* text) { std::free(text); }

FAKE_EXPORT int dr_lm_initialize(void) {
  touch();
  return 0;
}

FAKE_EXPORT int dr_lm_is_installed(const char* file_name, int* out) {
  touch();
  std::lock_guard<std::mutex> lock(mutex);
  *out = installed.count(file_name) ? 1 : 0;
  return 0;
}

FAKE_EXPORT int dr_lm_install(const char* url, int, int, dr_lm_progress_fn progress, void* user) {
  touch();
  const std::string address = url;
  if (address.find("/fail/") != std::string::npos) return fail("download failed: HTTP 404");
  if (address.find("/hold/") != std::string::npos) {
    // Set before the wait, so that a test can poll fake_lm_holding until the install has got here
    // and only then release it.
    holding = 1;
    std::unique_lock<std::mutex> lock(holdMutex);
    // The condition covers spurious wake-ups and a release that came first. Once released, later
    // installs pass straight through until fake_lm_reset.
    holdChanged.wait(lock, [] { return holdReleased; });
    holding = 0;
  }
  // The part after the last slash names the model. Without a slash, rfind gives npos, adding 1
  // wraps to 0, and the whole address is the name.
  const std::string name = address.substr(address.rfind('/') + 1);
  bool present;
  {
    // The lock is let go before progress is called: the mutex is not recursive, so a callback that
    // asked dr_lm_is_installed would otherwise deadlock.
    std::lock_guard<std::mutex> lock(mutex);
    present = installed.count(name) > 0;
  }
  // A model that is already there reports no progress; it only becomes the active one.
  if (!present) {
    for (int percent : {0, 50, 100}) progress(percent, user);
    std::lock_guard<std::mutex> lock(mutex);
    installed.insert(name);
  }
  std::lock_guard<std::mutex> lock(mutex);
  active = name;
  return 0;
}

FAKE_EXPORT int dr_lm_open(int max_tokens, int preferred_backend, dr_lm_model** out) {
  touch();
  std::lock_guard<std::mutex> lock(mutex);
  if (active.empty()) return fail("no model installed");
  // Refusing other limits turns a wrong argument from the binding into a visible failure.
  if (max_tokens != 4096) return fail("unexpected token limit");
  *out = new dr_lm_model{preferred_backend == DR_LM_BACKEND_GPU ? "gpu" : "cpu", {}, {}};
  ++openModels;
  return 0;
}

FAKE_EXPORT const char* dr_lm_model_backend(const dr_lm_model* model) { return model->backend.c_str(); }

FAKE_EXPORT int dr_lm_model_close(dr_lm_model* model) {
  touch();
  // This also frees the sessions and chats still open, so their pointers must not be closed
  // afterwards.
  delete model;
  --openModels;
  return 0;
}

FAKE_EXPORT int dr_lm_session_open(dr_lm_model* model, const dr_lm_sampling* sampling, const char* system_instruction,
                                   dr_lm_session** out) {
  touch();
  if (sampling->top_k != 1) return fail("unexpected top-k");
  *out = new dr_lm_session{system_instruction, {}, 0, false, model};
  model->sessions.insert(*out);
  return 0;
}

FAKE_EXPORT int dr_lm_session_add_text(dr_lm_session* session, const char* text) {
  touch();
  session->failReading = std::string(text) == "fail";
  // Blank and empty pieces put the caller's joining and trimming to the test: instruction "Sum"
  // and text "hi" join to "  Sum: hi\n".
  session->pieces = {"  ", session->instruction + ":", "", std::string(" ") + text, "\n"};
  return 0;
}

// A null piece with result 0 marks the end, while an empty string is an ordinary piece.
FAKE_EXPORT int dr_lm_session_next(dr_lm_session* session, char** piece) {
  touch();
  if (session->failReading && session->next >= 1) return fail("reading failed");
  *piece = session->next < session->pieces.size() ? copy(session->pieces[session->next++]) : nullptr;
  return 0;
}

FAKE_EXPORT int dr_lm_session_close(dr_lm_session* session) {
  touch();
  // Taken off the model's list before the delete, or closing the model would free it a second
  // time.
  session->model->sessions.erase(session);
  delete session;
  return 0;
}

FAKE_EXPORT int dr_lm_chat_open(dr_lm_model* model, const dr_lm_chat_settings* settings, const char*, const char* tools_json,
                                dr_lm_chat** out) {
  touch();
  if (!settings->function_calls) return fail("function calls off");
  *out = new dr_lm_chat{tools_json, {}, model};
  model->chats.insert(*out);
  return 0;
}

FAKE_EXPORT int dr_lm_chat_add_text(dr_lm_chat* chat, const char* text) {
  touch();
  chat->lastText = text;
  return 0;
}

FAKE_EXPORT int dr_lm_chat_add_tool_response(dr_lm_chat* chat, const char* tool_name, const char* json) {
  touch();
  // The colon keeps this from ever equal to "tools", so the answer to a tool response is always
  // the run_query call.
  chat->lastText = std::string(tool_name) + ":" + json;
  return 0;
}

FAKE_EXPORT int dr_lm_chat_respond(dr_lm_chat* chat, char** response_json) {
  touch();
  if (chat->lastText == "tools") {
    *response_json = copy("{\"text\":" + quoted(chat->tools) + "}");
  } else {
    *response_json = copy(R"({"functionCalls":[{"name":"run_query","args":{"sql":"SELECT 1"}}]})");
  }
  return 0;
}

FAKE_EXPORT int dr_lm_chat_close(dr_lm_chat* chat) {
  touch();
  chat->model->chats.erase(chat);
  delete chat;
  return 0;
}

// ---- For the tests ----

// Forgets installed models and a released hold (the tests of one process share the library).
FAKE_EXPORT void fake_lm_reset(void) {
  // Both locks are held here, mutex first. dr_lm_install never holds the two together, so the
  // order cannot deadlock. The count of open models is not reset.
  std::lock_guard<std::mutex> lock(mutex);
  installed.clear();
  active.clear();
  std::lock_guard<std::mutex> hold(holdMutex);
  holdReleased = false;
}
FAKE_EXPORT int fake_lm_holding(void) { return holding; }
FAKE_EXPORT void fake_lm_release_hold(void) {
  {
    std::lock_guard<std::mutex> lock(holdMutex);
    // Changed under holdMutex, so that an install cannot see the old value and then start waiting
    // after the notification has gone by.
    holdReleased = true;
  }
  holdChanged.notify_all();
}
FAKE_EXPORT size_t fake_lm_last_thread(void) { return lastThread; }
FAKE_EXPORT int fake_lm_open_models(void) { return openModels; }
