// The steps of the first-run setup guide and which of them a processing mode shows: the model
// download only on the device ("free" or any mode but "plus"), the compliance overview only with
// "plus". Both lists have six steps and start with the plan.
#pragma once

#include <QDebug>
#include <QList>
#include <QString>

enum class SetupGuideStep { plan, model, mic, audit, healthForm, compliance, done };

QList<SetupGuideStep> setupGuideSteps(const QString& planMode);

// "SetupGuideStep." and the step's name (debug output only).
QString setupGuideStepName(SetupGuideStep step);
QDebug operator<<(QDebug debug, SetupGuideStep step);
