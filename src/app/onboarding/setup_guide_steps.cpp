/*
 * Builds the ordered step list for a processing mode and gives the steps their names for debug
 * output.
 */
#include "onboarding/setup_guide_steps.h"

QList<SetupGuideStep> setupGuideSteps(const QString& planMode) {
  // The comparison is exact: "Plus" or an empty string gets the model step and no compliance step.
  const bool plus = planMode == QLatin1String("plus");
  QList<SetupGuideStep> steps{SetupGuideStep::plan};
  if (!plus) steps << SetupGuideStep::model;
  steps << SetupGuideStep::mic << SetupGuideStep::audit << SetupGuideStep::healthForm;
  if (plus) steps << SetupGuideStep::compliance;
  steps << SetupGuideStep::done;
  return steps;
}

QString setupGuideStepName(SetupGuideStep step) {
  // The initial value also names a number outside the enumeration, so the pointer is never null.
  const char* name = "plan";
  switch (step) {
    case SetupGuideStep::plan: name = "plan"; break;
    case SetupGuideStep::model: name = "model"; break;
    case SetupGuideStep::mic: name = "mic"; break;
    case SetupGuideStep::audit: name = "audit"; break;
    case SetupGuideStep::healthForm: name = "healthForm"; break;
    case SetupGuideStep::compliance: name = "compliance"; break;
    case SetupGuideStep::done: name = "done"; break;
  }
  return QStringLiteral("SetupGuideStep.") + QLatin1String(name);
}

QDebug operator<<(QDebug debug, SetupGuideStep step) {
  // Restores the caller's stream settings on return, so noquote affects this one name only.
  QDebugStateSaver saver(debug);
  debug.noquote() << setupGuideStepName(step);
  return debug;
}
