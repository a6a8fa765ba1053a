// The user's journal-integration mode.
#pragma once

class IntegrationModeService {
 public:
  static IntegrationModeService& instance() {
    static auto* service = new IntegrationModeService();  // never destroyed
    return *service;
  }
  void start() {}
};
