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
// The one list of the codes and their names, X(code, name) for each named code in order: the enum
// eMessageCode_name = code below and the name lookup (messages.cpp) are both made from it.
#define TSL_MESSAGE_CODES(X) \
    X(1, submitCodeCompleted)                              \
    X(2, submitFileCompleted)                              \
    X(3, submitCodeCompletedNoLogFlagReported)             \
    X(4, submitFileCompletedNoLogFlagReported)             \
    X(5, importCompleted)                                  \
    X(6, exportCompleted)                                  \
    X(7, exportToJMPCompleted)                             \
    X(8, startSessionSucceeded)                            \
    X(9, endSessionSucceeded)                              \
    X(10, assignLibnameSucceeded)                          \
    X(11, SASSystemBatchStatus)                            \
    X(12, SASSystemBatchStatusFull)                        \
    X(13, version)                                         \
    X(17, contact)                                         \
    X(18, preferenceSettings)                              \
    X(19, viewerIsAlreadyOpen)                             \
    X(21, SASSystemErrorCodeSYSCC)                         \
    X(22, SASSystemErrorCodeSYSERR)                        \
    X(23, badInstallation)                                 \
    X(24, tesselWLNotLoaded)                               \
    X(25, fileDNE)                                         \
    X(26, pathDNE)                                         \
    X(27, unableToStartSharedMemory)                       \
    X(28, unableToCreateSASProcessMutex)                   \
    X(29, unableToStartSASSession)                         \
    X(30, unableToEstablishcommLink)                       \
    X(31, commLinkBroken)                                  \
    X(32, unrecognizedFileExt)                             \
    X(33, unableToParsePath)                               \
    X(34, eitherPathOrLibDotMemberOptIsRequired)           \
    X(35, dataViewerIDIsInvalid)                           \
    X(36, unableToOpenSASDS)                               \
    X(37, unableToObtainNMetadataElements)                 \
    X(38, metadataListCannotBeEmpty)                       \
    X(39, unableToObtainNVars)                             \
    X(40, unableToObtainNVarDescriptors)                   \
    X(41, nVarsIsZero)                                     \
    X(42, nVarPropertiesMustBeGTE2)                        \
    X(43, unableToOpenFile)                                \
    X(44, unableToWriteToFile)                             \
    X(45, unableToCreateProcess)                           \
    X(46, unableToGetExitCodeForProcess)                   \
    X(47, unexpectedTerminationProcess)                    \
    X(48, unableToGetFileSize)                             \
    X(49, unableToReadFile)                                \
    X(50, SASReportedAnError)                              \
    X(51, SASReportedAnErrorWithStatus)                    \
    X(52, ERRORKeywordFoundInLog)                          \
    X(53, SASDSHasZeroObs)                                 \
    X(54, SASDSnObsExceedsMAXINT32)                        \
    X(55, SASDSHasZeroCols)                                \
    X(56, outOfMem)                                        \
    X(57, internalError)                                   \
    X(58, varNameMissing)                                  \
    X(59, varNameIsTooLong)                                \
    X(60, varNameHasIllegalChar)                           \
    X(61, nRulesFoundNEQnRulesParsedInTabAtts)             \
    X(62, nRulesFoundNEQnRulesParsed)                      \
    X(63, varTypeMissing)                                  \
    X(64, varTypeIsEmptyStr)                               \
    X(65, varTypeNotRecognized)                            \
    X(66, colWidthMissing)                                 \
    X(67, colLabelIsTooLong)                               \
    X(68, colWidthInvalid)                                 \
    X(69, unableToObtainNElementsInList)                   \
    X(70, dataSetListIsIllFormed)                          \
    X(71, dataListIsEmpty)                                 \
    X(72, unableToObtainNObs)                              \
    X(73, exportMMDatasetNotSupported)                     \
    X(74, unableToObtainObs)                               \
    X(75, unableToObtainObsForRowK)                        \
    X(76, nValuesNEQnVarsInObs)                            \
    X(77, unableToObtainVarValue)                          \
    X(78, unableToParseDateValue)                          \
    X(79, unableToObtainDateValueComponents)               \
    X(80, unableToConvertDate)                             \
    X(81, keywordNotRecognized)                            \
    X(82, unableToGetValueFromWLinkForItemType)            \
    X(83, unableToparseTableAttributeOptions)              \
    X(84, firstArgMustBeAList)                             \
    X(85, unableToInsertRule)                              \
    X(86, unableToInsertKeyword)                           \
    X(87, unableToInsertValue)                             \
    X(88, unableToSetSASexePathInRegistry)                 \
    X(89, pathOptWithoutLibnameOptNotAllowed)              \
    X(90, libnameIsReserved)                               \
    X(91, dsNameIsReserved)                                \
    X(92, dsNameIsTooLong)                                 \
    X(93, libnameIsTooLong)                                \
    X(94, exportToFileTypeNotSupported)                    \
    X(95, optionIgnoredForExportingToJMPDT)                \
    X(96, userCancelledProcess)                            \
    X(97, optionSyntaxError)                               \
    X(98, optionValueMustBePosNum)                         \
    X(99, optionVal1MustBeLTEoptionVal2)                   \
    X(100, optionValueMustBeAList)                         \
    X(101, optionValueCannotBeTheEmptyList)                \
    X(102, formatWidthRuleIsMissing)                       \
    X(103, formatWidthVarNameIsEmptyStr)                   \
    X(104, formatWidthMustBePosNum)                        \
    X(105, elementOfListMustBeAString)                     \
    X(106, emptyKeepListIsInvalid)                         \
    X(107, firstObsIndexIsInvalid)                         \
    X(108, lastObsIndexMustBeGTEfirstObsIndex)             \
    X(109, selectObsRangeOptionIgnored)                    \
    X(110, dropVarsOptionIgnored)                          \
    X(111, listMustContain1or2Integers)                    \
    X(112, listMustContain2Integers)                       \
    X(113, elementOfListMustBeANonEmptyDQString)           \
    X(114, stringElementOfListIsTooLong)                   \
    X(115, stringElementOfListIsIllFormed)                 \
    X(116, missingMetadataList)                            \
    X(117, emptyMetadataList)                              \
    X(118, missingObservationsList)                        \
    X(119, emptyObservationsList)                          \
    X(120, exportListIsIllFormed)                          \
    X(121, userRejectedVarDescriptorsForExport)            \
    X(122, unableToDetermineVarType)                       \
    X(123, encryptedOptionRequiresReadPwd)                 \
    X(124, submitCodeLogFlagReported)                      \
    X(125, submitFileLogFlagReported)                      \
    X(126, unableToDetermineFileType)                      \
    X(128, pathToSASexeIsInvalid)                          \
    X(129, noCurrentPathToSASexe)                          \
    X(130, pathToSASProgramIsInvalid)                      \
    X(131, SASSessionPreExists)                            \
    X(132, SASIsAlreadyRunning)                            \
    X(133, SASIsNotRunning)                                \
    X(134, WLMayNoBeLoaded)                                \
    X(136, unableToDetermineIfSASIsRunning)                \
    X(137, forcedSASProcessToTerminate)                    \
    X(138, unableToParseOptionKeyword)                     \
    X(139, optionKeywordIsNotRecognized)                   \
    X(140, optionKeywordIsEmptyStr)                        \
    X(141, unableToParseOptionValue)                       \
    X(142, unableToParseOptionValueMustBeDQString)         \
    X(143, optionValueIsEmptyStr)                          \
    X(144, optionValueIsNotRecognized)                     \
    X(145, optionValueExceedsAllowedLen)                   \
    X(146, showSubmitOutputOptionValueInvalid)             \
    X(147, optionValueMustBeFromEnum)                      \
    X(148, optionValueNotRecognizedMustBeFromEnum)         \
    X(149, libDotMemberOptTakesPriorityOverPath)           \
    X(150, libnameOptTakesPriorityOverLibDotMemberAndPath) \
    X(151, submitCannotHaveBothPathAndCodeOpts)            \
    X(152, optionIgnoredForImportingJMPDT)                 \
    X(153, unableToParseVarDescriptorList)                 \
    X(154, unableToWriteObservations)

enum eMessageCode {
#define TSL_MESSAGE_CODE_ENUM(code, name) eMessageCode_##name = code,
    TSL_MESSAGE_CODES(TSL_MESSAGE_CODE_ENUM)
#undef TSL_MESSAGE_CODE_ENUM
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

// ---- Whole answers, written once for every function ----
// The result that ends an answer: the status symbol pszResult, or List[] when it is null (the
// import's empty result, after the link error is cleared). Nothing while stdlink is null.
void putResult(const char *pszResult);
// The whole answer: the message nCode of function nFunctionId with up to two strings (null ones are
// left out), then the result (putResult); the packet ended and, with bFlush, flushed.
void answerMessage(int nFunctionId, int nCode, const char *s1, const char *s2, const char *pszResult, int bFlush = 1);
// The whole answer Tessel::internalError[phrase], then the result.
void answerInternal(const char *pszPhrase, const char *pszResult);
// The whole answer of a call that needs a session while none runs: Tessel::SASIsNotRunning, then
// the result.
void answerSASNotRunning(const char *pszResult);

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
