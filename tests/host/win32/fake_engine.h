// A stand-in for the engine library on Windows, built as its own DLL: the host's Windows code links
// against it for the cross-compile check, and the Windows host test drives and observes it. It is
// never part of the product.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

#ifdef FAKE_ENGINE_BUILDING
#define FAKE_ENGINE_API __declspec(dllexport)
#else
#define FAKE_ENGINE_API __declspec(dllimport)
#endif

struct FakeEngineState {
  // Set by the test.
  int dpi = 96;
  bool failCreation = false;
  UINT claimedMessage = 0;  // the window-procedure hook answers this message with claimedResult
  intptr_t claimedResult = 0;

  // Seen by the fake.
  int createdWidth = -1;
  int createdHeight = -1;
  engine::ProjectDesc project;
  std::vector<std::string> registrarNames;
  int fontReloads = 0;
  int redraws = 0;
  int liveControllers = 0;
  int streamResyncs = 0;
  HWND view = nullptr;
  std::function<void()> nextFrame;
};

// The fake's state; reset to defaults by ResetFakeEngine.
FAKE_ENGINE_API FakeEngineState& FakeEngine();
FAKE_ENGINE_API void ResetFakeEngine();

#endif  // _WIN32
