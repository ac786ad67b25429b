/*
 * vxKit.h: the plain C interface of the vision parameter kit (libvxKit_prl_win_x86.so).
 *
 * The kit reads the vision tools' parameter descriptions, reads a global output configuration,
 * converts vision solutions into the algorithm's JSON documents and converts OCR configurations
 * between their service-unit, solution-XML and application-configuration forms.
 *
 * Conventions shared by every function:
 * - Strings are zero-terminated UTF-8; paths are opened as they are.
 * - The caller allocates every record and buffer the kit writes into and frees it afterwards;
 *   the kit never keeps or returns memory.
 * - Results: 0 success; failures as documented per function. Details go as single lines to
 *   standard output or standard error. No exception leaves a function.
 *
 * Threads: the kit starts no threads, takes no locks and keeps no state between calls. Calls on
 * different files and records may run at the same time; calls that write the same file or record
 * must not overlap.
 *
 * Record layouts: fields keep their documented order with native pointer and int widths; the
 * sizes and offsets below are fixed for x86-64 and checked at compile time.
 */
#ifndef VXKIT_H
#define VXKIT_H

#include <stddef.h>

#if defined(VXKIT_PRL_WIN_X86_LIBRARY)
#define VXKIT_API __attribute__((visibility("default")))
#else
#define VXKIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Capacities the program provides, and the most the kit writes into them. */
enum {
    VXKIT_FUNCTION_SLOTS = 50,   /* input slots and output slots of FunctionParamsInfo */
    VXKIT_SLOT_TEXTS = 5,        /* buffer pointers per slot */
    VXKIT_PROPERTY_RECORDS = 300,/* records of a PropertyDescInfo table */
    VXKIT_TEXT_BYTES = 256       /* bytes of every text buffer, terminating zero included */
};

/* One function's description from function_params.json. */
typedef struct FunctionParamsInfo {
    char **inputs;   /* 5 buffers per input slot: type, id, name, type_enum, is_complex */
    int inputCount;
    char **outputs;  /* 5 buffers per output slot; type, id and name are written */
    int outputCount;
    char *condition_dep_type;
    char *data_type;
    char *type_int;
    char *type_float;
    char *type_char_star;
    char *left_dep_type;
    char *right_dep_type;
    char *logic_type;
    char *logic_op;
    char *counter_type;
    char *timer_type;
    char *condition_type;
} FunctionParamsInfo;

/* One parameter's property description; every text a caller buffer. */
typedef struct PropertyDescInfo {
    char *id;
    char *type;
    char *father;
    int level;
    char *dispName;
    char *ctrlType;
    char *moType;
    char *min;
    char *max;
    char *step;
    int visible;
    char *limit;
    char *condition;
    char *defaultVal;
    char *pair;
    char *usrData;
    char *tips;
} PropertyDescInfo;

/* A solution's global output configuration. The caller sizes the three buffers: texts are
 * copied whole. */
typedef struct GlobalConfigInfo {
    int image_saveenable;
    char *image_saveformat;
    int image_savestrategy; /* 0 "OK", 1 "NG", 2 "ALL" */
    char *output_image;
    char *ngresult;
} GlobalConfigInfo;

/* Arguments of vxParamFromPellarin2AlgNloh. */
typedef struct SolutionConvertArgs {
    const char *solutionPath;
    const char *descriptionPath;
    const char *functionParamsPath;
    const char *paramsOutPath;
    const char *workflowOutPath;
} SolutionConvertArgs;

/* Arguments of vxOldOCrConfigToNewOneCombine: camera and output values, paths and the
 * service-unit document text. */
typedef struct OldOcrConfigArgs {
    int EXPEEN;
    int EXPEMN;
    int EXPEMX;
    int EXPGEN;
    int EXPGMN;
    int EXPGMX;
    int ILLPST;
    int ILLSCN;
    int EXPLEN;
    int EXPLUM;
    int MIRROR;
    int AMLENA;
    int GRLDUR;
    int GRLENA;
    int ORTSET;
    int NGRENA;
    char NGRSET[64];
    const char *ocrAppConfigPath;
    const char *aibdConfigPath;
    const char *serviceUnitJson;
    const char *solutionXmlPath;
} OldOcrConfigArgs;

/* Arguments of vxNewOcrConfigToOldOneCombine. */
typedef struct NewOcrConfigArgs {
    const char *parameterPath;
    const char *workflowPath;
    const char *appConfigPath;
} NewOcrConfigArgs;

/* 1. Copies one function's description from function_params.json ("Json" at the end of the name
 * is ignored). Writes at most 50 input and 50 output slots and 255 bytes per text.
 * 0 found; -1 file unreadable, function absent or malformed (record untouched). */
VXKIT_API int vxGetFunctionParamsInfos(const char *functionParamsPath, const char *functionName,
                                       FunctionParamsInfo *info);

/* 2. Reads the "OutputConfig" block of a JSON file. 0; -1 unreadable or malformed (record
 * untouched). */
VXKIT_API int vxGetGlobalConfigs(const char *configPath, GlobalConfigInfo *config);

/* 3. Builds the property descriptions of the set that function_params.json entry `id` names.
 * *count should be 0; it receives the number of records written (at most 300, texts at most
 * 255 bytes). 0; -1 bad argument, unreadable file or key not found; -2 a description text was
 * rejected (the records completed before it are written unfinished); -3 the set has none. */
VXKIT_API int vxGetPellarinInfoNloh(const char *descriptionPath, const char *functionParamsPath,
                                    const char *id, int *count, PropertyDescInfo *table);

/* 4. Workflow and parameter documents to the service-unit configuration; also updates the OCR
 * application configuration file. The caller sizes both buffers: the compact document text and
 * the ";"-joined dependency values are written whole with their terminating zero. 0; -1 a
 * document cannot be read or is malformed (both buffers untouched). */
VXKIT_API int vxNewOcrConfigToOldOneCombine(const NewOcrConfigArgs *args, char *serviceUnitText,
                                            char *dependencyText);

/* 5. Service-unit configuration to an OCR solution XML file. 0; 1 the XML was not saved. */
VXKIT_API int vxOldOCrConfigToNewOneCombine(const OldOcrConfigArgs *args);

/* 6. Solution XML to the workflow and parameter documents. 0 when every document the solution
 * gives was written; -1 otherwise (also when the workflow document could not be written; a value
 * that does not convert writes no parameter document). XML nested deeper than 100 elements does
 * not load. */
VXKIT_API int vxParamFromPellarin2AlgNloh(const SolutionConvertArgs *args);

/* 7. Updates the OCR application configuration file from the parser configuration found in
 * `jsonText` under "case" and the two comma-separated keys of `keyList`. 0; -1 bad argument or
 * malformed text (file untouched). */
VXKIT_API int read_ocr_confg_from_json(const char *jsonText, const char *keyList,
                                       const char *appConfigPath);

#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__x86_64__)
#ifdef __cplusplus
#define VXKIT_STATIC_ASSERT static_assert
#else
#define VXKIT_STATIC_ASSERT _Static_assert
#endif
VXKIT_STATIC_ASSERT(sizeof(FunctionParamsInfo) == 128, "FunctionParamsInfo layout");
VXKIT_STATIC_ASSERT(offsetof(FunctionParamsInfo, inputCount) == 8, "FunctionParamsInfo layout");
VXKIT_STATIC_ASSERT(offsetof(FunctionParamsInfo, outputs) == 16, "FunctionParamsInfo layout");
VXKIT_STATIC_ASSERT(offsetof(FunctionParamsInfo, outputCount) == 24, "FunctionParamsInfo layout");
VXKIT_STATIC_ASSERT(offsetof(FunctionParamsInfo, condition_dep_type) == 32, "FunctionParamsInfo layout");
VXKIT_STATIC_ASSERT(offsetof(FunctionParamsInfo, condition_type) == 120, "FunctionParamsInfo layout");
VXKIT_STATIC_ASSERT(sizeof(PropertyDescInfo) == 136, "PropertyDescInfo layout");
VXKIT_STATIC_ASSERT(offsetof(PropertyDescInfo, level) == 24, "PropertyDescInfo layout");
VXKIT_STATIC_ASSERT(offsetof(PropertyDescInfo, dispName) == 32, "PropertyDescInfo layout");
VXKIT_STATIC_ASSERT(offsetof(PropertyDescInfo, visible) == 80, "PropertyDescInfo layout");
VXKIT_STATIC_ASSERT(offsetof(PropertyDescInfo, limit) == 88, "PropertyDescInfo layout");
VXKIT_STATIC_ASSERT(offsetof(PropertyDescInfo, tips) == 128, "PropertyDescInfo layout");
VXKIT_STATIC_ASSERT(sizeof(GlobalConfigInfo) == 40, "GlobalConfigInfo layout");
VXKIT_STATIC_ASSERT(offsetof(GlobalConfigInfo, image_saveformat) == 8, "GlobalConfigInfo layout");
VXKIT_STATIC_ASSERT(offsetof(GlobalConfigInfo, image_savestrategy) == 16, "GlobalConfigInfo layout");
VXKIT_STATIC_ASSERT(offsetof(GlobalConfigInfo, output_image) == 24, "GlobalConfigInfo layout");
VXKIT_STATIC_ASSERT(offsetof(GlobalConfigInfo, ngresult) == 32, "GlobalConfigInfo layout");
VXKIT_STATIC_ASSERT(sizeof(SolutionConvertArgs) == 40, "SolutionConvertArgs layout");
VXKIT_STATIC_ASSERT(offsetof(SolutionConvertArgs, workflowOutPath) == 32, "SolutionConvertArgs layout");
VXKIT_STATIC_ASSERT(sizeof(OldOcrConfigArgs) == 160, "OldOcrConfigArgs layout");
VXKIT_STATIC_ASSERT(offsetof(OldOcrConfigArgs, ORTSET) == 56, "OldOcrConfigArgs layout");
VXKIT_STATIC_ASSERT(offsetof(OldOcrConfigArgs, NGRSET) == 64, "OldOcrConfigArgs layout");
VXKIT_STATIC_ASSERT(offsetof(OldOcrConfigArgs, ocrAppConfigPath) == 128, "OldOcrConfigArgs layout");
VXKIT_STATIC_ASSERT(offsetof(OldOcrConfigArgs, solutionXmlPath) == 152, "OldOcrConfigArgs layout");
VXKIT_STATIC_ASSERT(sizeof(NewOcrConfigArgs) == 24, "NewOcrConfigArgs layout");
VXKIT_STATIC_ASSERT(offsetof(NewOcrConfigArgs, appConfigPath) == 16, "NewOcrConfigArgs layout");
#undef VXKIT_STATIC_ASSERT
#endif

#endif /* VXKIT_H */
