#pragma once
// Registers the compiled-in translator files. A static archive's resource object is dropped by
// the linker unless something references it, so the settings store calls this before loading.
void initTranslationResources();
