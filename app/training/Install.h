#pragma once
// Fills the training project's hook for the files its stores could not write
// (trainingfile::setStoreFailureHandler): the user is told through ProjectSaveNotice.h. Called at
// the program's start; GUI thread.

void installTraining();
