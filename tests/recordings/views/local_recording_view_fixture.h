// What the tests of the on-device recording views share: an English window in the light theme with
// snack bars that stay, and the local pipeline over a seeded store. A test closes its view first
// at the end, then the pipeline's work is let out and drained.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "support/async_test.h"
#include "recordings/views/recording_view_rig.h"
#include "support/local_pipeline_harness.h"
#include "ui/widgets/app_messenger.h"

class LocalRecordingViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.documents.isValid());
    snacks = recording_view_rig::prepareWindow(window, {900, 900});
    window.show();  // snack bars show only in a shown window
  }
  void TearDown() override {
    closeView();
    h.runtime->releaseAnswers();
    if (service) {
      EXPECT_TRUE(spinUntil([&] { return !service->busy.value(); }));
      runTask(service->flush());
    }
  }
  // Deletes the view under test, if it is still there.
  virtual void closeView() = 0;

  // A new messenger, so that what follows is judged on its own.
  void freshSnacks() {
    delete snacks;
    snacks = recording_view_rig::lastingSnacks(window);
  }

  LocalPipelineHarness h;
  std::unique_ptr<LocalPipelineService> service;
  QWidget window;
  SnackMessenger* snacks = nullptr;
};
