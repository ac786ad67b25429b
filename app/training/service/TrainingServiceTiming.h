#pragma once
// The waits and sizes of the training service client in one record, so that tests can shorten
// them. The program uses the defaults; only tests call setTrainingServiceTiming, before any call
// object runs.

#include <QtGlobal>

struct TrainingServiceTiming
{
    int firstPollMs = 3000;          // before the first status and log request
    int statusIntervalMs = 5000;     // after each status reply
    int logIntervalMs = 3000;        // after each log reply
    qint64 partSize = 0x3200000;     // bytes per dataset part
    int stallMs = 120000;            // an exchange fails when no byte moved for this long
};

const TrainingServiceTiming &trainingServiceTiming();
void setTrainingServiceTiming(const TrainingServiceTiming &timing);
