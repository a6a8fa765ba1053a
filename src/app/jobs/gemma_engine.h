// The process-wide owner of the on-device language model. Each user takes a reference with
// `acquire`, asks for text with `generate` or opens a tool chat with `createToolChat`, and gives the
// reference back with exactly one `release`, also when its work failed. The first `acquire` opens
// the model (installing it first when missing); concurrent callers share that one open. The last
// `release` closes the model at once, freeing its memory.
//
// Used from the UI thread's event loop only; the model computes inside the runtime.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/shared_operation.h"
#include "base/async/task.h"
#include "jobs/gemma_model_repo.h"
#include "platform/language_model_runtime.h"

class GemmaEngine {
 public:
  using LogFunction = std::function<void(const QString&)>;

  static constexpr int kMaxTokens = 4096;

  GemmaEngine(std::shared_ptr<LanguageModelRuntime> runtime, QString target);
  GemmaEngine(const GemmaEngine&) = delete;
  GemmaEngine& operator=(const GemmaEngine&) = delete;

  // The single engine, on the runtime's library and this build's target; created on first use.
  static GemmaEngine& instance();

  // Whether this target has runtime support and its model file is installed; false on any failure.
  static Task<bool> isModelDownloaded();

  // Completes when the model is open and one more reference is held; fails (holding nothing) when
  // the model cannot be installed or opened. `log` gets the progress lines of an open this call
  // starts (by default the "app.jobs" log).
  Task<void> acquire(LogFunction log = {});
  // Fails, without installing or opening anything, when this machine cannot run the model at all:
  // no runtime support for the target, or no usable runtime library (LanguageModelRuntimeUnavailable).
  // Cheap enough to ask before the work that makes room for the model.
  Task<void> checkRuntime();
  // Gives one reference back; closes the model when none is left. Without a reference: nothing.
  void release();

  // The answer to one prompt in a new session, trimmed; absent when it is empty. Fails with a
  // StateError when no model is open.
  Task<std::optional<QString>> generate(QString systemInstruction, QString userText);
  // A tool-calling chat with the report agent's tools on the open model; the caller owns it. Fails
  // with a StateError when no model is open.
  Task<std::unique_ptr<LanguageModelChat>> createToolChat(QString systemInstruction);

  bool isOpen() const { return _model != nullptr; }
  int referenceCount() const { return _refCount; }
  const GemmaModelRepo& repo() const { return _repo; }

 private:
  Task<void> _open(LogFunction log);
  static Task<void> _close(std::shared_ptr<LanguageModel> model);

  std::shared_ptr<LanguageModelRuntime> _runtime;
  GemmaModelRepo _repo;
  std::shared_ptr<LanguageModel> _model;
  SharedOperation<void> _opening;
  int _refCount = 0;
};
