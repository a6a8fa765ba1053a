// The user's processing mode.
#pragma once

class PlanModeService {
 public:
  static PlanModeService& instance() {
    static auto* service = new PlanModeService();  // never destroyed
    return *service;
  }
  void start() {}
};
