// messages/messages.h -- status symbols, function ids, message codes, the message emitters and the alerts.
//
// Every call gets exactly one answer. A failing callee may open it with an emitter, which writes
// CompoundExpression[Message[MessageName[symbol, "name"], args...], and leave the second
// element, the result, to its caller, which then ends the packet. An emitter whose lookups give
// nothing writes nothing, and the caller's result becomes the whole answer. Nothing is written
// while stdlink is null (before the first call packet).
#ifndef TESSEL_MESSAGES_H
#define TESSEL_MESSAGES_H

#include <windows.h>

// ---- Format checking ----
// Marks a routine whose argument nFormat is a printf format, so that the compiler checks every
// call's format; nFirst is the first argument the format consumes, 0 when the routine takes fixed
// arguments (only the format itself is checked then). Empty for compilers without the attribute.
#ifdef _MSC_VER
#define TSL_PRINTF_FORMAT(nFormat, nFirst)
#else
#define TSL_PRINTF_FORMAT(nFormat, nFirst) __attribute__((format(printf, nFormat, nFirst)))
#endif

// ---- Status symbols: the whole answer, or the last element of a CompoundExpression ----
#define kStatusSuccess "$Success"
#define kStatusFailed "$Failed"
#define kStatusCancelled "$Cancelled"
#define kStatusCompleted "$Completed"
#define kStatusErrorDetected "$ErrorDetected"
#define kStatusNoErrorDetected "$NoErrorDetected"
#define kStatusUnableToRun "$UnableToRun"
#define kStatusSASIsAlreadyRunning "$SASIsAlreadyRunning"
#define kStatusExportCancelledByUser "$ExportCancelledByUser"
#define kStatusExportFailureEncryptionRequiresReadPassword "$ExportFailureEncryptionRequiresReadPassword"
#define kStatusExportFailureSetPassword "$ExportFailureSetPassword"

// ---- Function ids: the symbol a message hangs on ----
enum eFunctionID {
    eFunctionID_default = 0, // Tessel (any id not below)
    eFunctionID_startSAS = 3,
    eFunctionID_exitSAS = 4,
    eFunctionID_submit = 5,
    eFunctionID_import = 6,
    eFunctionID_export = 7,
    eFunctionID_showOutputAndLog = 8,
    eFunctionID_assignLibname = 9,
    eFunctionID_preferences = 10,
    eFunctionID_about = 11,
    eFunctionID_version = 12,
    eFunctionID_reportProblem = 14,
    eFunctionID_dataSetExistsQ = 15,
    eFunctionID_checkSAS = 16,
    eFunctionID_resetSAS = 17,
    eFunctionID_viewLib = 18
};

// ---- Message codes: 1..154; 14 to 16, 20, 127 and 135 have no name ----
enum eMessageCode {
    eMessageCode_submitCodeCompleted = 1,
    eMessageCode_submitFileCompleted = 2,
    eMessageCode_submitCodeCompletedNoLogFlagReported = 3,
    eMessageCode_submitFileCompletedNoLogFlagReported = 4,
    eMessageCode_importCompleted = 5,
    eMessageCode_exportCompleted = 6,
    eMessageCode_exportToJMPCompleted = 7,
    eMessageCode_startSessionSucceeded = 8,
    eMessageCode_endSessionSucceeded = 9,
    eMessageCode_assignLibnameSucceeded = 10,
    eMessageCode_SASSystemBatchStatus = 11,
    eMessageCode_SASSystemBatchStatusFull = 12,
    eMessageCode_version = 13,
    eMessageCode_contact = 17,
    eMessageCode_preferenceSettings = 18,
    eMessageCode_viewerIsAlreadyOpen = 19,
    eMessageCode_SASSystemErrorCodeSYSCC = 21,
    eMessageCode_SASSystemErrorCodeSYSERR = 22,
    eMessageCode_badInstallation = 23,
    eMessageCode_tesselWLNotLoaded = 24,
    eMessageCode_fileDNE = 25,
    eMessageCode_pathDNE = 26,
    eMessageCode_unableToStartSharedMemory = 27,
    eMessageCode_unableToCreateSASProcessMutex = 28,
    eMessageCode_unableToStartSASSession = 29,
    eMessageCode_unableToEstablishcommLink = 30,
    eMessageCode_commLinkBroken = 31,
    eMessageCode_unrecognizedFileExt = 32,
    eMessageCode_unableToParsePath = 33,
    eMessageCode_eitherPathOrLibDotMemberOptIsRequired = 34,
    eMessageCode_dataViewerIDIsInvalid = 35,
    eMessageCode_unableToOpenSASDS = 36,
    eMessageCode_unableToObtainNMetadataElements = 37,
    eMessageCode_metadataListCannotBeEmpty = 38,
    eMessageCode_unableToObtainNVars = 39,
    eMessageCode_unableToObtainNVarDescriptors = 40,
    eMessageCode_nVarsIsZero = 41,
    eMessageCode_nVarPropertiesMustBeGTE2 = 42,
    eMessageCode_unableToOpenFile = 43,
    eMessageCode_unableToWriteToFile = 44,
    eMessageCode_unableToCreateProcess = 45,
    eMessageCode_unableToGetExitCodeForProcess = 46,
    eMessageCode_unexpectedTerminationProcess = 47,
    eMessageCode_unableToGetFileSize = 48,
    eMessageCode_unableToReadFile = 49,
    eMessageCode_SASReportedAnError = 50,
    eMessageCode_SASReportedAnErrorWithStatus = 51,
    eMessageCode_ERRORKeywordFoundInLog = 52,
    eMessageCode_SASDSHasZeroObs = 53,
    eMessageCode_SASDSnObsExceedsMAXINT32 = 54,
    eMessageCode_SASDSHasZeroCols = 55,
    eMessageCode_outOfMem = 56,
    eMessageCode_internalError = 57,
    eMessageCode_varNameMissing = 58,
    eMessageCode_varNameIsTooLong = 59,
    eMessageCode_varNameHasIllegalChar = 60,
    eMessageCode_nRulesFoundNEQnRulesParsedInTabAtts = 61,
    eMessageCode_nRulesFoundNEQnRulesParsed = 62,
    eMessageCode_varTypeMissing = 63,
    eMessageCode_varTypeIsEmptyStr = 64,
    eMessageCode_varTypeNotRecognized = 65,
    eMessageCode_colWidthMissing = 66,
    eMessageCode_colLabelIsTooLong = 67,
    eMessageCode_colWidthInvalid = 68,
    eMessageCode_unableToObtainNElementsInList = 69,
    eMessageCode_dataSetListIsIllFormed = 70,
    eMessageCode_dataListIsEmpty = 71,
    eMessageCode_unableToObtainNObs = 72,
    eMessageCode_exportMMDatasetNotSupported = 73,
    eMessageCode_unableToObtainObs = 74,
    eMessageCode_unableToObtainObsForRowK = 75,
    eMessageCode_nValuesNEQnVarsInObs = 76,
    eMessageCode_unableToObtainVarValue = 77,
    eMessageCode_unableToParseDateValue = 78,
    eMessageCode_unableToObtainDateValueComponents = 79,
    eMessageCode_unableToConvertDate = 80,
    eMessageCode_keywordNotRecognized = 81,
    eMessageCode_unableToGetValueFromWLinkForItemType = 82,
    eMessageCode_unableToparseTableAttributeOptions = 83,
    eMessageCode_firstArgMustBeAList = 84,
    eMessageCode_unableToInsertRule = 85,
    eMessageCode_unableToInsertKeyword = 86,
    eMessageCode_unableToInsertValue = 87,
    eMessageCode_unableToSetSASexePathInRegistry = 88,
    eMessageCode_pathOptWithoutLibnameOptNotAllowed = 89,
    eMessageCode_libnameIsReserved = 90,
    eMessageCode_dsNameIsReserved = 91,
    eMessageCode_dsNameIsTooLong = 92,
    eMessageCode_libnameIsTooLong = 93,
    eMessageCode_exportToFileTypeNotSupported = 94,
    eMessageCode_optionIgnoredForExportingToJMPDT = 95,
    eMessageCode_userCancelledProcess = 96,
    eMessageCode_optionSyntaxError = 97,
    eMessageCode_optionValueMustBePosNum = 98,
    eMessageCode_optionVal1MustBeLTEoptionVal2 = 99,
    eMessageCode_optionValueMustBeAList = 100,
    eMessageCode_optionValueCannotBeTheEmptyList = 101,
    eMessageCode_formatWidthRuleIsMissing = 102,
    eMessageCode_formatWidthVarNameIsEmptyStr = 103,
    eMessageCode_formatWidthMustBePosNum = 104,
    eMessageCode_elementOfListMustBeAString = 105,
    eMessageCode_emptyKeepListIsInvalid = 106,
    eMessageCode_firstObsIndexIsInvalid = 107,
    eMessageCode_lastObsIndexMustBeGTEfirstObsIndex = 108,
    eMessageCode_selectObsRangeOptionIgnored = 109,
    eMessageCode_dropVarsOptionIgnored = 110,
    eMessageCode_listMustContain1or2Integers = 111,
    eMessageCode_listMustContain2Integers = 112,
    eMessageCode_elementOfListMustBeANonEmptyDQString = 113,
    eMessageCode_stringElementOfListIsTooLong = 114,
    eMessageCode_stringElementOfListIsIllFormed = 115,
    eMessageCode_missingMetadataList = 116,
    eMessageCode_emptyMetadataList = 117,
    eMessageCode_missingObservationsList = 118,
    eMessageCode_emptyObservationsList = 119,
    eMessageCode_exportListIsIllFormed = 120,
    eMessageCode_userRejectedVarDescriptorsForExport = 121,
    eMessageCode_unableToDetermineVarType = 122,
    eMessageCode_encryptedOptionRequiresReadPwd = 123,
    eMessageCode_submitCodeLogFlagReported = 124,
    eMessageCode_submitFileLogFlagReported = 125,
    eMessageCode_unableToDetermineFileType = 126,
    eMessageCode_pathToSASexeIsInvalid = 128,
    eMessageCode_noCurrentPathToSASexe = 129,
    eMessageCode_pathToSASProgramIsInvalid = 130,
    eMessageCode_SASSessionPreExists = 131,
    eMessageCode_SASIsAlreadyRunning = 132,
    eMessageCode_SASIsNotRunning = 133,
    eMessageCode_WLMayNoBeLoaded = 134,
    eMessageCode_unableToDetermineIfSASIsRunning = 136,
    eMessageCode_forcedSASProcessToTerminate = 137,
    eMessageCode_unableToParseOptionKeyword = 138,
    eMessageCode_optionKeywordIsNotRecognized = 139,
    eMessageCode_optionKeywordIsEmptyStr = 140,
    eMessageCode_unableToParseOptionValue = 141,
    eMessageCode_unableToParseOptionValueMustBeDQString = 142,
    eMessageCode_optionValueIsEmptyStr = 143,
    eMessageCode_optionValueIsNotRecognized = 144,
    eMessageCode_optionValueExceedsAllowedLen = 145,
    eMessageCode_showSubmitOutputOptionValueInvalid = 146,
    eMessageCode_optionValueMustBeFromEnum = 147,
    eMessageCode_optionValueNotRecognizedMustBeFromEnum = 148,
    eMessageCode_libDotMemberOptTakesPriorityOverPath = 149,
    eMessageCode_libnameOptTakesPriorityOverLibDotMemberAndPath = 150,
    eMessageCode_submitCannotHaveBothPathAndCodeOpts = 151,
    eMessageCode_optionIgnoredForImportingJMPDT = 152,
    eMessageCode_unableToParseVarDescriptorList = 153,
    eMessageCode_unableToWriteObservations = 154,
};
constexpr int kMaxMessageCode = 154;

// ---- Alert kinds ----
enum eAlertKind {
    eAlertKind_none = 0,
    eAlertKind_error = 1, // also any value other than 2, 3, 4
    eAlertKind_warning = 2,
    eAlertKind_note = 3,
    eAlertKind_debug = 4
};

// Lookups
const char *getFunctionSymbol(int id); // never null
const char *getMessageName(int code);  // null for a code outside 1..154 or without a name

// Emitters: each returns 1 when it wrote the open answer, 0 when it wrote nothing (a lookup gave
// null, a required string is null, stdlink is null) or a link call failed.
int putMessage(int fid, int code, const char *s1, const char *s2, const char *s3);
int putMessageInt(int fid, int code, int i);
int putMessageIntInt(int fid, int code, int i, int j);
int putMessageIntIntInt(int code, int i, int j, int k);
int putMessageStrInt(int fid, int code, const char *s, int i);
int putMessageBatchStatusFull(const char *s1, const char *s2, const char *s3, const char *s4,
                              const char *s5, const char *s6);
int putMessageOptionTooLong(const char *s1, int n, const char *s2);

// Clears the link error and discards the rest of the incoming call, so that an answer can be
// written; nothing while stdlink is null.
void abandonIncoming(void);
// Ends the answer packet on stdlink and, with bFlush, flushes it (nothing without a link).
void endAnswer(int bFlush = 1);

// Writes the status symbol as (the rest of) the answer; 1 on success. Nothing while stdlink is null.
int putStatus(const char *status);
// Writes the whole answer CompoundExpression[Message[Tessel::internalError, phrase], $Failed];
// the answer loop ends the packet.
int answerInternalError(const char *phrase);

// Alerts: modal in-process dialogs (resource 140) owned by the icon window.
INT_PTR showAlert(int kind, const char *text);
INT_PTR alertError(const char *text);
INT_PTR alertWarning(const char *text);
void alertDebug(const char *text); // shown only in verbose debug mode
// Formats text with one number (%d: an error code, a count, passed as an int) into a fixed buffer
// of 512 bytes and shows it as an Error alert.
void alertErrorCode(const char *format, ...) TSL_PRINTF_FORMAT(1, 2);
INT_PTR alertDebugAlways(const char *text);
INT_PTR CALLBACK AlertDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

#endif
