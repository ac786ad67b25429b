/*
 * Connects project store write failures to the user notice at startup.
 */
#include "training/Install.h"

#include "training/ProjectSaveNotice.h"
#include "training/project/TrainingProjectFile.h"

void installTraining()
{
    trainingfile::setStoreFailureHandler(&projectsave::tellNotWritten);
}
