// definitions/definitions.cpp -- the kernel-side definitions sent when the kernel installs the program.
//
// The installation sequence, whole and in order: evaluation strings (usage texts, Options lists,
// message texts), each sent as one string token exactly as written here, interleaved with the
// DefineExternal triples of the twelve external functions. The evaluation strings are kernel
// input: a backslash-n or backslash-quote inside one is an escape of the kernel's string syntax and
// travels as those two characters (hence the doubled backslashes in the C++ literals).
#include "definitions/definitions.h"

#include <cstring>
#include <string>

// Pattern and argument list of each external function, by function-table index. The odd runs of
// blanks are part of the definitions as the kernel receives them.
const ExternalDefinition g_externalDefinitions[kExternalFunctionCount] = {
    {"tslImport[Libname_Rule:\"\", LibDotMember_Rule:\"\", Path_Rule:\"\", ApplyFormatToType_Rule:{}, FormatLibs_Rule:{}, Protected_Rule:False, MMDataset_Rule:True, NumberRows_Rule:True, MaxRows_Rule:0 ]",
     "{ Libname, LibDotMember, Path, ApplyFormatToType, FormatLibs, Protected, MMDataset, NumberRows, MaxRows }"},
    {"tslExport[xds_List]",
     "{ xds }"},
    {"tslSubmit[Path_Rule:\"\", Code_Rule:\"\", SASResults_Rule:{}, SASOutputSize_Rule:{}, SASLogSize_Rule:{}]",
     "{ Path, Code, SASResults, SASOutputSize, SASLogSize }"},
    {"tslReportLastRun[]",
     "{ }"},
    {"tslStartSAS[ Path_Rule:\"\" ]",
     "{ Path }"},
    {"tslExitSAS[]",
     "{ }"},
    {"tslCheckSAS[ShowFullReport_Rule:\"No\"]",
     "{ ShowFullReport }"},
    {"tslResetSAS[]",
     "{ }"},
    {"tslAssignLibname[Libname_Rule:\"\", Path_Rule:\"\"]",
     "{ Libname, Path }"},
    {"tslPreferences[LaunchOnInstall_Rule:False,      ShowSplash_Rule:True,      ShowStatusWindow_Rule:False,       ApplyFormatToType_Rule:{},      MMDataset_Rule:True,       NumberRows_Rule:True,       MaxRows_Rule:0,      SASResults_Rule:{}]",
     "{ LaunchOnInstall,       ShowSplash,      ShowStatusWindow,       ApplyFormatToType,      MMDataset,       NumberRows,       MaxRows,      SASResults }"},
    {"tslDataSetExistsQ[LibDotMember_Rule:\"\", Path_Rule:\"\"]",
     "{ LibDotMember, Path }"},
    {"tslListMembers[Libname_Rule:\"\", MemType_Rule:{} ]",
     "{ Libname, MemType }"},
};

// The sequence; the closing symbol End is sent by the installation itself.
const InstallItem g_installItems[] = {
    {eInstallItem_define, 0, nullptr},
    {eInstallItem_evaluate, 0, "tslImport::usage =   \"xds = tslImport[] imports a SAS data set (or JMP data table).  \\nReturns xds={m,ds} where m is a list containing metadata and ds is either a Dataset object or  a list of observations.  By default, ds is a Dataset object unless the MMDataset option  is set to False.  If the SAS data set contains no observations, ds is the empty list.  \\nIn case of user cancellation or error, xds is the empty list.\""},
    {eInstallItem_evaluate, 0, "LibDotMember::usage =   \"LibDotMember->ldm is an option to the tslImport and tslExport functions.  ldm is a double-quoted string of the form \\\"lib.mem\\\" providing the  SAS library name (\\\"lib\\\") and member name (\\\"mem\\\") of a SAS data set.\""},
    {eInstallItem_evaluate, 0, "Path::usage =   \"Path->p is an option to the tslImport, tslExport, tslSubmit, tslStartSAS,  and tslAssignLibname functions.  \\nDepending on the context, the path p may provide the location of a SAS data set,  a SAS program, a SAS executable, or a directory that serves as a SAS library.\""},
    {eInstallItem_evaluate, 0, "ApplyFormatToType::usage =   \"ApplyFormatToType->{\\\"All\\\", \\\"None\\\", \\\"Numeric\\\", \\\"DateTime\\\", \\\"NumberOtherThanDateTime\\\",  \\\"Character\\\"} is an option to the tslImport function.  \\nSAS formats and user-defined formats are applied to the imported data for each formatted  variable whose type is specified in the ApplyFormatToType list.  \\nTo import data with no formatting applied, set the ApplyFormatToType option to {\\\"None\\\"}.  \\nUser-defined formats are not applied unless the FormatLibs option is also specified.  \\nThe ApplyFormatToType option has no effect on a variable that has no format.  \\nThe ApplyFormatToType option is set to {\\\"All\\\"} by default.\""},
    {eInstallItem_evaluate, 0, "FormatLibs::usage =   \"FormatLibs->{udf1,udf2,...}, where each element of the list {ufl1,ufl2,...} is a double-quoted  string of the form \\\"lib.mem\\\" providing the library and member name of a user-defined format  library.  \\nThe formats in the specified user-defined format libraries are applied when the ApplyFormatToType  option is specified.  \\nThe FormatLibs option is set to {} by default (no user-defined formats are applied).\""},
    {eInstallItem_evaluate, 0, "Protected::usage =   \"Protected->True|False is an option to the tslImport and tslExport functions.  \\nWhen set to True during import, you will be prompted to supply the Read Password for the SAS data set  that you are importing.  \\nWhen set to True during export, you will be prompted to supply the Read, Write, and Alter Passwords  for the SAS data set that results from the export operation.  \\nThe Protected option is set to False by default.\""},
    {eInstallItem_evaluate, 0, "MMDataset::usage =   \"MMDataset->flag is an option to the tslImport function. When flag is set to True, the imported SAS data  set is converted into a Mathematica Dataset object.  \\nThe MMDataset option is set to True by default.\""},
    {eInstallItem_evaluate, 0, "NumberRows::usage =   \"NumberRows->flag is an option to the tslImport function. When flag is set to True, rows are numbered in  the resulting Mathematica Dataset object.  This option is ignored when the MMDataset option is set to False.  \\nThe NumberRows option is set to True by default.\""},
    {eInstallItem_evaluate, 0, "MaxRows::usage =   \"MaxRows->max is an option to the tslImport function. When this option is specified, up to max rows will  be displayed in the resulting Mathematica Dataset object. If max is set to 0, Mathematica will determine  the maximum number of rows to display. This option is ignored when the MMDataset option is set to False.  \\nThe MaxRows option is set to 0 by default.\""},
    {eInstallItem_evaluate, 0, "Options[tslImport]={Libname->\"\", LibDotMember->\"\", Path->\"\", ApplyFormatToType->{\"All\"},   FormatLibs->{}, Protected->False, MMDataset->True, NumberRows->True, MaxRows->0}"},
    {eInstallItem_evaluate, 0, "tslImport::fileDNE = \"The file specified does not exist.\""},
    {eInstallItem_evaluate, 0, "tslImport::unableToParsePath = \"Unable to parse file path.\""},
    {eInstallItem_evaluate, 0, "tslImport::unableToOpenSASDS = \"Unable to open SAS data set.\""},
    {eInstallItem_evaluate, 0, "tslImport::unableToCreateSASProcess = \"Unable to create SAS process.\""},
    {eInstallItem_evaluate, 0, "tslImport::unableToSendDataToMath = \"Unable to send data to Mathematica.\""},
    {eInstallItem_evaluate, 0, "tslImport::SASDSHasZeroObs = \"SAS data set has 0 observations.\""},
    {eInstallItem_evaluate, 0, "tslImport::SASDSnObsExceedsMAXINT32 = \"Number of observations in SAS data set exceeds maximum allowed Mathematica list length.\""},
    {eInstallItem_evaluate, 0, "tslImport::SASDSHasZeroCols = \"SAS data set has 0 variables.\""},
    {eInstallItem_evaluate, 0, "tslImport::unknownError = \"Unknown error.\""},
    {eInstallItem_evaluate, 0, "tslImport::unknownWarning = \"Unknown warning.\""},
    {eInstallItem_evaluate, 0, "tslImport::importCompleted = \"The SAS data set `1` was imported to a Mathematica list.\""},
    {eInstallItem_evaluate, 0, "tslImport::optionIgnoredForImportingJMPDT = \"The FormatLibs, ApplyFormatToType,  and Protected options are ignored when importing a JMP data table.\""},
    {eInstallItem_evaluate, 0, "Options[tslReportLastRun]={}"},
    {eInstallItem_define, 1, nullptr},
    {eInstallItem_evaluate, 0, "tslExport::usage =   \"rc = tslExport[{m,ds}] exports the list of SAS-compatible observations contained  in ds to a SAS data set based on the metadata contained in the list m. ds is either  a Mathematica Dataset object or else a list of observations.  There must be a variable  descriptor in m for every variable in ds.  \\nReturns status code $Success if successful. In case of user cancellation or  error, one of the following status codes is returned: $Cancelled or $Failed.\";"},
    {eInstallItem_evaluate, 0, "Options[tslExport]={}"},
    {eInstallItem_evaluate, 0, "tslExport::missingMetadataList = \"The metadata list is missing.\""},
    {eInstallItem_evaluate, 0, "tslExport::emptyMetadataList = \"The metadata list cannot be empty.\""},
    {eInstallItem_evaluate, 0, "tslExport::missingObservationsList = \"The observations list for export is missing.\""},
    {eInstallItem_evaluate, 0, "tslExport::emptyObservationsList = \"The observations list for export cannot be empty.\""},
    {eInstallItem_evaluate, 0, "tslExport::exportListIsIllFormed = \"The input list for export is ill-formed.\""},
    {eInstallItem_evaluate, 0, "tslExport::unableToDetermineVarType = \"Unable to determine the variable type for value in position `1` in first row of input list for export.\""},
    {eInstallItem_evaluate, 0, "tslExport::userRejectedVarDescriptorsForExport = \"User rejected variable descriptors proposed for export.\""},
    {eInstallItem_evaluate, 0, "tslExport::unableToObtainNVars = \"Unable to obtain number of variables.\""},
    {eInstallItem_evaluate, 0, "tslExport::unableToObtainNVarDescriptors = \"Unable to obtain number of variable descriptors.\""},
    {eInstallItem_evaluate, 0, "tslExport::nVarsIsZero = \"Number of variables cannot be zero.\""},
    {eInstallItem_evaluate, 0, "tslExport::nVarPropertiesMustBeGTE2 = \"Number of variable properties must be >= 2.\""},
    {eInstallItem_evaluate, 0, "tslExport::varNameMissing = \"Variable name must be provided.\""},
    {eInstallItem_evaluate, 0, "tslExport::varNameIsTooLong = \"Variable name \\\"`1`\\\" is too long.\""},
    {eInstallItem_evaluate, 0, "tslExport::varNameHasIllegalChar = \"Variable name \\\"`1`\\\" contains an illegal character.\""},
    {eInstallItem_evaluate, 0, "tslExport::varTypeMissing = \"Variable type must be provided.\""},
    {eInstallItem_evaluate, 0, "tslExport::varTypeIsEmptyStr = \"Variable type cannot be the empty string (must be either Numeric or Character).\""},
    {eInstallItem_evaluate, 0, "tslExport::varTypeNotRecognized = \"Variable type not recognized (must be either Numeric or Character).\""},
    {eInstallItem_evaluate, 0, "tslExport::colWidthMissing = \"Column width must be provided for a character variable.\""},
    {eInstallItem_evaluate, 0, "tslExport::colWidthInvalid = \"Column width `1` is invalid.\""},
    {eInstallItem_evaluate, 0, "tslExport::colLabelIsTooLong = \"Column label \\\"`1`\\\" is too long.\""},
    {eInstallItem_evaluate, 0, "tslExport::nRulesFoundNEQnRulesParsed = \"Number of rules found(`1`) != number of rules expected(`2`) in variable descriptor `3`.\""},
    {eInstallItem_evaluate, 0, "tslExport::unableToObtainObs = \"The list of observations must be a list of SAS-compatible observations. Each such observation must be a list of values of type character, numeric or datetime.\""},
    {eInstallItem_evaluate, 0, "tslExport::unableToObtainObsForRowK = \"Unable to obtain list for observation `1`.\""},
    {eInstallItem_evaluate, 0, "tslExport::nValuesNEQnVarsInObs = \"Number of values(`1`) != number of variables(`2`) in observation `3`.\""},
    {eInstallItem_evaluate, 0, "tslExport::unableToObtainVarValue = \"Unable to obtain value of variable `1` in observation `2`.\""},
    {eInstallItem_evaluate, 0, "tslExport::unableToParseDateValue = \"Unable to parse value of date variable `1` in observation `2`.\""},
    {eInstallItem_evaluate, 0, "tslExport::unableToObtainDateValueComponents = \"Unable to obtain components of date variable `1` in observation `2`.\""},
    {eInstallItem_evaluate, 0, "tslExport::unableToConvertDate = \"Unable to convert `1` date from system time to file time. GetLastError=`2`.\""},
    {eInstallItem_evaluate, 0, "tslExport::dataListIsEmpty = \"Observation vectors list is empty.\""},
    {eInstallItem_evaluate, 0, "tslExport::keywordNotRecognized = \"Keyword not recognized.\""},
    {eInstallItem_evaluate, 0, "tslExport::firstArgMustBeAList = \"First argument must be a data set list.\""},
    {eInstallItem_evaluate, 0, "tslExport::unableToparseTableAttributeOptions = \"Unable to parse export options.\""},
    {eInstallItem_evaluate, 0, "tslExport::exportCompleted = \"Mathematica list was exported to SAS data set `1`.\""},
    {eInstallItem_evaluate, 0, "tslExport::exportToJMPCompleted = \"Mathematica list was exported to JMP data table `1`.\""},
    {eInstallItem_evaluate, 0, "tslExport::encryptedOptionRequiresReadPwd = \"The Encrypted option requires a Read password.\""},
    {eInstallItem_evaluate, 0, "tslExport::dsNameIsReserved = \"\\\"`1`\\\" is a reserved SAS name and cannot be used to name a your own data set.\""},
    {eInstallItem_evaluate, 0, "tslExport::dsNameIsTooLong = \"\\\"`1`\\\" is invalid. SAS does  not allow a data set name to exceed 32 characters in length.\""},
    {eInstallItem_evaluate, 0, "tslExport::exportToFileTypeNotSupported = \"Export to \\\"`1`\\\" file type is not supported.\""},
    {eInstallItem_evaluate, 0, "tslExport::optionIgnoredForExportingToJMPDT = \"The Protected and Encrypted options are  ignored when exporting to a JMP data table.\""},
    {eInstallItem_define, 2, nullptr},
    {eInstallItem_evaluate, 0, "tslSubmit::usage =   \"rc = tslSubmit[] submits a SAS program (*.sas) to SAS.  \\nIf a system error is generated or if the log contains the keyword \\\"ERROR\\\",  a message is printed to your notebook and the status code $ErrorDetected is returned.  \\nIn the case of any other kind of error, status code $Failed is returned.  \\nIn the case of user cancellation, status code $Cancelled is returned.  \\nIn all other cases, returns status code $Completed. Note: $Completed does not imply  that the SAS program ran successfully (i.e., without error).\""},
    {eInstallItem_evaluate, 0, "Code::usage =   \"Code->sasprog is an option to the tslSubmit function.  \\nThe double-quoted string sasprog is a SAS program to be executed.\""},
    {eInstallItem_evaluate, 0, "SASResults::usage =   \"SASResults->{\\\"All\\\", \\\"None\\\", \\\"SASOutput\\\", \\\"SASLog\\\"} is an  option to the tslSubmit function.  \\nThe SASResults option controls which SAS program execution results are reported.  \\nThe SASResults option is set to {\\\"All\\\"} by default.\""},
    {eInstallItem_evaluate, 0, "SASOutputSize::usage =   \"SASOutputSize->{w,h} is an option to the tslSubmit function.  \\nThe list {w,h} provides the initial width and height of the cell that displays the  SAS output in the notebook.\""},
    {eInstallItem_evaluate, 0, "SASLogSize::usage =   \"SASLogSize->{w,h} is an option to the tslSubmit function.  \\nThe list {w,h} provides the initial width and height of the cell that displays the  SAS log in the notebook.\""},
    {eInstallItem_evaluate, 0, "Options[tslSubmit]={Path->\"\",Code->\"\",SASResults->{\"All\"},  SASOutputSize->{500,400},SASLogSize->{500,200}}"},
    {eInstallItem_evaluate, 0, "tslSubmit::pathToSASProgramIsInvalid = \"The SAS program specified does not exist.\""},
    {eInstallItem_evaluate, 0, "tslSubmit::submitCodeCompleted = \"SAS finished running the program.\""},
    {eInstallItem_evaluate, 0, "tslSubmit::submitFileCompleted = \"SAS finished running the program \\\"`1`\\\".\""},
    {eInstallItem_evaluate, 0, "tslSubmit::submitCodeCompletedNoLogFlagReported = \"SAS finished running the program without reporting any LogTrigger strings in the log.\""},
    {eInstallItem_evaluate, 0, "tslSubmit::submitFileCompletedNoLogFlagReported = \"SAS finished running the program \\\"`1`\\\" without reporting any LogTrigger strings in the log.\""},
    {eInstallItem_evaluate, 0, "tslSubmit::submitCannotHaveBothPathAndCodeOpts = \"You cannot specify both the Path and Code options.\""},
    {eInstallItem_evaluate, 0, "tslSubmit::submitCodeLogFlagReported = \"SAS finished running the program. The LogTrigger string was reported in the log: \\\"`1`\\\".\""},
    {eInstallItem_evaluate, 0, "tslSubmit::submitFileLogFlagReported = \"SAS finished running the program \\\"`1`\\\". The LogTrigger string was reported in the log: \\\"`2`\\\".\""},
    {eInstallItem_evaluate, 0, "tslSubmit::SASSystemBatchStatus = \"`1` `2`\""},
    {eInstallItem_evaluate, 0, "tslSubmit::SASSystemBatchStatusFull = \"`1`\\n`2`\\n`3`\\n`4`\\n`5`\\n`6`\""},
    {eInstallItem_evaluate, 0, "tslSubmit::SASSystemErrorCodeSYSCC = \"submit: syscc error raised: `1`\""},
    {eInstallItem_evaluate, 0, "tslSubmit::SASSystemErrorCodeSYSERR = \"submit: syserr error raised: `1`\""},
    {eInstallItem_define, 3, nullptr},
    {eInstallItem_evaluate, 0, "tslReportLastRun::usage =   \"rc = tslReportLastRun[] reports the results of the last SAS program to be executed.  \\nIn case of error, status code $Failed is returned.\""},
    {eInstallItem_evaluate, 0, "Options[tslReportLastRun]={}"},
    {eInstallItem_define, 4, nullptr},
    {eInstallItem_evaluate, 0, "tslStartSAS::usage =   \"rc = tslStartSAS[] runs a SAS executable to start a SAS session.  \\nReturns status code $Success if successful. In case of user  cancellation or error, one of the following status codes is returned:  $Cancelled or $Failed.\""},
    {eInstallItem_evaluate, 0, "Options[tslStartSAS]={Path->\"\"}"},
    {eInstallItem_evaluate, 0, "tslStartSAS::startSessionSucceeded = \"SAS session has started.\""},
    {eInstallItem_evaluate, 0, "tslStartSAS::unableToStartSharedMemory = \"Unable to start shared memory.\""},
    {eInstallItem_evaluate, 0, "tslStartSAS::unableToCreateSASProcessMutex = \"Unable to create SASProcessMutex.\""},
    {eInstallItem_evaluate, 0, "tslStartSAS::unableToEstablishcommLink = \"Unable to establish communication link with SAS.\""},
    {eInstallItem_evaluate, 0, "tslStartSAS::pathToSASexeIsInvalid = \"The specified SAS executable does not exist.\""},
    {eInstallItem_evaluate, 0, "tslStartSAS::unableToStartSASSession = \"Unable to start SAS session.\""},
    {eInstallItem_evaluate, 0, "tslStartSAS::unableToCreateSASProcess = \"Unable to create SAS process.\""},
    {eInstallItem_define, 5, nullptr},
    {eInstallItem_evaluate, 0, "tslExitSAS::usage =   \"rc = tslExitSAS[] terminates the current SAS session.  \\nReturns status code $Success if successful. In case of error, status  code $Failed is returned.\""},
    {eInstallItem_evaluate, 0, "Options[tslExitSAS]={}"},
    {eInstallItem_evaluate, 0, "tslExitSAS::endSessionSucceeded = \"SAS session has terminated.\""},
    {eInstallItem_evaluate, 0, "tslExitSAS::forcedSASProcessToTerminate = \"An attempt was made to force the SAS process to terminate. Check the Task Manager to verify that SAS has exited.\""},
    {eInstallItem_define, 6, nullptr},
    {eInstallItem_evaluate, 0, "tslCheckSAS::usage =   \"rc = tslCheckSAS[] checks the status of the current SAS session.  \\nReturns status code $NoErrorDetected if no SAS error flag is set.  \\nIf a SAS error flag is set, returns status code $ErrorDetected and the current values  of the SYSERR and SYSCC SAS global variables are printed to the notebook.  \\nIn case of error while checking SAS status, status code $Failed is returned.\""},
    {eInstallItem_evaluate, 0, "ShowFullReport::usage =   \"ShowFullReport->True|False is an option to the tslCheckSAS function.  \\nWhen set to True, information describing the current SAS settings is  printed to the notebook.  \\nThe ShowFullReport option is set to False by default.\""},
    {eInstallItem_evaluate, 0, "Options[tslCheckSAS]={ShowFullReport->\"No\"}"},
    {eInstallItem_define, 7, nullptr},
    {eInstallItem_evaluate, 0, "tslResetSAS::usage =   \"rc = tslResetSAS[] resets SAS settings and clears any SAS error flags  that may have been set during the current SAS session.   \\nReturns status code $Success if successful. In case of error, status  code $Failed is returned.\""},
    {eInstallItem_evaluate, 0, "Options[tslResetSAS]={}"},
    {eInstallItem_evaluate, 0, "Tessel::unableToParseVarDescriptorList = \"The list that provides metadata for variables must be a list of variable descriptor lists.\""},
    {eInstallItem_evaluate, 0, "Tessel::nRulesFoundNEQnRulesParsedInTabAtts = \"Number of rules found(`1`) != number of elements(`2`) in table attributes list.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToObtainNObs = \"Unable to obtain number of observations.\""},
    {eInstallItem_evaluate, 0, "Tessel::exportMMDatasetNotSupported = \"The exportObsOnly function does not support exporting a Mathematica Dataset object. You must first convert the Dataset to a basic observations list.\""},
    {eInstallItem_evaluate, 0, "Tessel::viewerIsAlreadyOpen = \"Viewer is already open.\""},
    {eInstallItem_evaluate, 0, "Tessel::outOfMem = \"Out of memory.\""},
    {eInstallItem_evaluate, 0, "Tessel::internalError = \"Internal error: `1`.\""},
    {eInstallItem_evaluate, 0, "Tessel::SASSessionPreExists = \"SAS is already running in a different Tessel process.\""},
    {eInstallItem_evaluate, 0, "Tessel::SASIsAlreadyRunning = \"SAS is already running.\""},
    {eInstallItem_evaluate, 0, "Tessel::WLMayNoBeLoaded = \"Tessel.wl may not be loaded.\""},
    {eInstallItem_evaluate, 0, "Tessel::SASIsNotRunning = \"SAS is not running. You must call tslStartSAS[] first.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToDetermineIfSASIsRunning = \"Unable to determine if SAS is running.\""},
    {eInstallItem_evaluate, 0, "Tessel::SASProcessTerminatedUnexpectedly = \"SAS has unexpectedly terminated.\""},
    {eInstallItem_evaluate, 0, "Tessel::commLinkBroken = \"Communication with SAS is broken.\""},
    {eInstallItem_evaluate, 0, "Tessel::SASReportedAnError = \"SAS reported an error.\""},
    {eInstallItem_evaluate, 0, "Tessel::SASReportedAnErrorWithStatus = \"SAS reported an error: `1`.\""},
    {eInstallItem_evaluate, 0, "Tessel::ERRORKeywordFoundInLog = \"\\\"ERROR\\\" was printed to the log.\""},
    {eInstallItem_evaluate, 0, "Tessel::codeAndPathOptsPathIgnored = \"Path option is ignored when Code option is used.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToCreateProcess = \"Unable to create `1` process. GetLastError=`2`.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToGetExitCodeForProcess = \"Unable to obtain exit code for `1` process.\""},
    {eInstallItem_evaluate, 0, "Tessel::unexpectedTerminationProcess = \"`1` process terminated unexpectedly.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToParseOptionKeyword = \"Unable to parse option keyword.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionKeywordIsNotRecognized = \"Keyword is not recognized: `1`.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionKeywordIsEmptyStr = \"Keyword is missing.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToParseOptionValue = \"Unable to parse value assigned to `1`.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionValueIsEmptyStr = \"`1` cannot be the empty string.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionValueIsNotRecognized = \"`1` is not a valid value for `2`.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionValueExceedsAllowedLen = \"`1` exceeds allowed length (`2`) for option `3`.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToWriteToFile = \"Unable to write to file: `1`. GetLastError=`2`.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToOpenFile = \"Unable to open file: `1`. GetLastError=`2`.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToGetFileSize = \"Unable to obtain size of file: `1`. GetLastError=`2`.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToReadFile = \"Unable to read file: `1`. GetLastError=`2`.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToInsertRule = \"Internal error: Unable to insert `1` rule into stdlink stream.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToInsertKeyword = \"Internal error: Unable to insert `1` keyword into stdlink stream.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToInsertValue = \"Internal error: Unable to insert `1` value into stdlink stream.\""},
    {eInstallItem_evaluate, 0, "Tessel::userCancelledProcess = \"User cancelled `1` process.\""},
    {eInstallItem_evaluate, 0, "Tessel::pathDNE = \"The path specified does not exist.\""},
    {eInstallItem_evaluate, 0, "Tessel::pathOptWithoutLibnameOptNotAllowed = \"The Libname option must be supplied when the Path option is used.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToGetValueFromWLinkForItemType = \"unable to get value from link stream for item type: `1`.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionSyntaxError = \"`1` option syntax error.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionValueMustBePosNum = \"The value of `1` option must be a positive number.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionVal1MustBeLTEoptionVal2 = \"The value of `1` must be less than or equal to the value of `2`.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToParseOptionValueMustBeDQString = \"The value of `1` option must be a double-quoted string.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionValueMustBeFromEnum = \"The value of `1` option must be one of: `2`.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionValueNotRecognizedMustBeFromEnum = \"`1` is not a valid value for option `2`. Value must be one of: `3`.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionValueMustBeAList = \"The value of `1` option must be a list.\""},
    {eInstallItem_evaluate, 0, "Tessel::optionValueCannotBeTheEmptyList = \"The value of `1` option cannot be the empty list.\""},
    {eInstallItem_evaluate, 0, "Tessel::elementOfListMustBeAString = \"Each element of the list for `1` option must be a non-empty string.\""},
    {eInstallItem_evaluate, 0, "Tessel::elementOfListMustBeANonEmptyDQString = \"Each element of the list for `1` option must be a non-empty, double-quoted string.\""},
    {eInstallItem_evaluate, 0, "Tessel::stringElementOfListIsTooLong = \"The string `1` in the list for `2` option is too long.\""},
    {eInstallItem_evaluate, 0, "Tessel::stringElementOfListIsIllFormed = \"The string `1` in the list for `2` option is not in the proper \\\"lib.member\\\" form.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToDetermineFileType = \"Unable to determine file type from path.\""},
    {eInstallItem_evaluate, 0, "Tessel::unrecognizedFileExt = \"Unrecognized file extension: `1`.\""},
    {eInstallItem_evaluate, 0, "Tessel::emptyKeepListIsInvalid = \"An empty KEEP list is invalid.\""},
    {eInstallItem_evaluate, 0, "Tessel::firstObsIndexIsInvalid = \"firstObsIndex in the SelectObsRange list must be >= 1.\""},
    {eInstallItem_evaluate, 0, "Tessel::lastObsIndexMustBeGTEfirstObsIndex = \"lastObsIndex in the SelectObsRange list must be >= firstObsIndex.\""},
    {eInstallItem_evaluate, 0, "Tessel::listMustContain1or2Integers = \"The SelectObsRange list must contain either a single integer or a pair of integers.\""},
    {eInstallItem_evaluate, 0, "Tessel::selectObsRangeOptionIgnored = \"The SelectObsRange option is ignored when the SelectObsWhere option is specified.\""},
    {eInstallItem_evaluate, 0, "Tessel::dropVarsOptionIgnored = \"The DropVars option is ignored when the KeepVars option is specified.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToWriteObservations = \"Unable to write observations list.\""},
    {eInstallItem_evaluate, 0, "Tessel::listMustContain2Integers = \"The `1` list must be a pair of integers.\""},
    {eInstallItem_evaluate, 0, "Tessel::formatWidthRuleIsMissing = \"FormatWidth rule is missing (VarName->width).\""},
    {eInstallItem_evaluate, 0, "Tessel::formatWidthVarNameIsEmptyStr = \"Variable name for FormatWidth cannot be the empty string.\""},
    {eInstallItem_evaluate, 0, "Tessel::formatWidthMustBePosNum = \"Format width must be a positive number.\""},
    {eInstallItem_evaluate, 0, "Tessel::expecting2Vars = \"Exactly 2 variable names should be supplied.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToGetDataViewerID = \"Unable to compute data viewer identifier.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToQueryDataViewerExists = \"Unable to determine existence of data viewer.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToCreateDataViewer = \"Unable to create data viewer.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToConnectNBToDataViewer = \"Unable to connect notebook to data viewer.\""},
    {eInstallItem_evaluate, 0, "Tessel::expecting4SupplementalDataSets = \"Exactly 4 supplemental data sets should be supplied.\""},
    {eInstallItem_evaluate, 0, "Tessel::eitherPathOrLibDotMemberOptIsRequired = \"One of the options: {Path, LibDotMember} must be provided.\""},
    {eInstallItem_evaluate, 0, "Tessel::libDotMemberOptTakesPriorityOverPath = \"LibDotMember option takes priority over the Path option.\""},
    {eInstallItem_evaluate, 0, "Tessel::libnameOptTakesPriorityOverLibDotMemberAndPath = \"Libname option takes priority over the LibDotMember and Path options.\""},
    {eInstallItem_evaluate, 0, "Tessel::libnameIsTooLong = \"The name \\\"`1`\\\" is invalid. SAS does  not allow a libname to exceed 8 characters in length.\""},
    {eInstallItem_evaluate, 0, "Tessel::dvIDIsInvalid = \"Data Viewer identifier is invalid.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToObtainNElementsInList = \"Unable to obtain number of elements in list.\""},
    {eInstallItem_evaluate, 0, "Tessel::dataSetListIsIllFormed = \"Data set list is ill-formed.\""},
    {eInstallItem_evaluate, 0, "Tessel::unableToObtainNMetadataElements = \"Unable to obtain number of metadata elements.\""},
    {eInstallItem_evaluate, 0, "Tessel::metadataListCannotBeEmpty = \"Metadata list cannot be empty.\""},
    {eInstallItem_evaluate, 0, "Tessel::badInstallation = \"It appears that one or more components of Tessel are not properly installed.\""},
    {eInstallItem_evaluate, 0, "Tessel::tesselWLNotLoaded = \"It appears that Tessel.wl has not been read.\""},
    {eInstallItem_define, 8, nullptr},
    {eInstallItem_evaluate, 0, "tslAssignLibname::usage =   \"rc = tslAssignLibname[] assigns a SAS library name to a directory.  \\nReturns status code $Success if successful. In case of user  cancellation or error, one of the following status codes is returned:  $Cancelled or $Failed.\""},
    {eInstallItem_evaluate, 0, "Libname::usage =   \"Libname->lnm is an option to the tslImport, tslListMembers, and tslAssignLibname functions.  \\nlnm is a double-quoted string providing the name for a SAS library.\""},
    {eInstallItem_evaluate, 0, "Options[tslAssignLibname]={Libname->\"\", Path->\"\"}"},
    {eInstallItem_evaluate, 0, "tslAssignLibname::assignLibnameSucceeded = \"Libname \\\"`1`\\\" was assigned.\""},
    {eInstallItem_evaluate, 0, "tslAssignLibname::libnameIsReserved = \"\\\"`1`\\\" is a reserved SAS library name and cannot be used to name something else.\""},
    {eInstallItem_define, 9, nullptr},
    {eInstallItem_evaluate, 0, "tslPreferences::usage =   \"rc = tslPreferences[] sets preferences for various Tessel options.  \\nReturns status code $Success if successful. In case of user  cancellation or error, one of the following status codes is returned:  $Cancelled or $Failed.\""},
    {eInstallItem_evaluate, 0, "LaunchOnInstall::usage =   \"LaunchOnInstall->True|False is an option to the tslPreferences function.  \\nWhen set to True, the SAS.exe that is running in the current Tessel session will be  automatically launched whenever you evaluate the Mathematica Install[] function to load Tessel.  \\nThe LaunchOnInstall option is set to False by default.\""},
    {eInstallItem_evaluate, 0, "ShowSplash::usage =   \"ShowSplash->True|False is an option to the tslPreferences function.  \\nWhen set to True (which is the default), the SAS splash screen (aka logo window) is  displayed when SAS is launched.\""},
    {eInstallItem_evaluate, 0, "ShowStatusWindow::usage =   \"ShowStatusWindow->True|False is an option to the tslPreferences function.  \\nWhen set to True, the SAS status window is displayed when SAS is launched.  \\nThe ShowStatusWindow option is set to False by default.\""},
    {eInstallItem_evaluate, 0, "Options[tslPreferences]={LaunchOnInstall->False, ShowSplash->True, ShowStatusWindow->False,  ApplyFormatToType->{\"All\"}, MMDataset->True, NumberRows->True, MaxRows->0, SASResults->{\"All\"}}"},
    {eInstallItem_evaluate, 0, "tslPreferences::noCurrentPathToSASexe = \"LaunchOnInstall option is ignored. No valid current path to SAS.exe exists.\""},
    {eInstallItem_evaluate, 0, "tslPreferences::unableToSetSASexePathInRegistry = \"Unable to save path to SAS.exe in registry.\""},
    {eInstallItem_evaluate, 0, "tslPreferences::preferenceSettings = \"Preference Settings\""},
    {eInstallItem_define, 10, nullptr},
    {eInstallItem_evaluate, 0, "tslDataSetExistsQ::usage =   \"dsExists = tslDataSetExistsQ[Path->p|LibDotMember->ldm] returns 1 if the specified  data set exists. Returns 0 if specified data set does not exist.  \\nReturns -1 if error occurs.\""},
    {eInstallItem_evaluate, 0, "Options[tslDataSetExistsQ]={}"},
    {eInstallItem_define, 11, nullptr},
    {eInstallItem_evaluate, 0, "tslListMembers::usage =   \"d = tslListMembers[Libname->lnm] provides a list of the members of the SAS library lnm.  \\nReturns d={t,v,o} where t is a list of table attributes, v is a list of variable  descriptors, and o is a list of observations that provides the names of the members of  the SAS library lnm. If the Libname option is not specified, then the members of the WORK  library are returned in d.   \\nIn case of user cancellation or error, the list d is empty.\""},
    {eInstallItem_evaluate, 0, "MemType::usage =   \"MemType->{\\\"ALL\\\", \\\"ACCESS\\\", \\\"CATALOG\\\", \\\"DATA\\\", \\\"FDB\\\", \\\"ITEMSTOR\\\", \\\"MDDB\\\",  \\\"PROGRAM\\\", \\\"VIEW\\\"} is an option to the tslListMembers function.  \\nOnly those members in the SAS library lnm of the type(s) specified in the MemType list  are included in the list d.  \\nThe MemType option is set to {\\\"ALL\\\"} by default.\""},
    {eInstallItem_evaluate, 0, "Options[tslListMembers]={Libname->\"\", MemType->{\"All\"}}"},
    {eInstallItem_evaluate, 0, "Tessel::startupError = \"Error while Installing Tessel: `1`.\""},
    {eInstallItem_evaluate, 0, "Tessel::startupFYI = \"FYI while Installing Tessel: `1`.\""},
};

// The element count comes from the array's own initializer, so a row added to or removed from
// g_installItems changes it with no second edit. It has to stand below the array, where the size
// is complete, and the division works because g_installItems is a true array here and not a
// pointer. Definition rows and evaluation rows both count; the closing End is no row and is not
// included. The cast turns the size_t quotient into the int that the index loop below compares
// with. Being a constant expression, the value is ready before any dynamic initialisation runs.
const int g_nInstallItems = (int)(sizeof g_installItems / sizeof g_installItems[0]);

// Texts the program also sends under another head than the one the sequence installs them on;
// each such head gets a copy of the installed text.
struct SharedText {
    // Written to the left of the equals sign exactly as it stands here. The replacement of tsl by
    // TSL in upperCaseMessageTexts does not touch these rows, so a head that needs capitals must
    // be spelled with them, as TSLSubmit and TSLExport are. Case matters to the kernel: TSLExport
    // and tslExport are two different symbols, and a text set on one is not found under the other.
    const char *pszHead; // the head the program sends the message under
    // Written to the right of the equals sign, with the same tag as on the left. The pair
    // pszFrom::pszName must match a message that g_installItems sets: "Tessel" with
    // "SASReportedAnError" relies on the row that begins Tessel::SASReportedAnError. No code
    // checks this, so renaming a tag in the sequence means renaming it here as well, or the copy
    // has no text to take.
    const char *pszFrom; // the head whose installed text it takes
    const char *pszName;
};
// These pairs cannot come from the second loop of upperCaseMessageTexts, which keeps the tag and
// merely changes tsl to TSL in the head. The first two rows carry a function's text over to the
// general head Tessel; the other three carry a Tessel text over to a capitalised function head. A
// message needs a row here when its text is installed on one head and sent under an unrelated one;
// a plain tslX to TSLX copy needs none. The tag stays the same on both sides, so a row cannot
// rename a message.
static const SharedText s_sharedTexts[] = {
    {"Tessel", "tslExitSAS", "forcedSASProcessToTerminate"}, // tslExitSAS when SAS had to be terminated
    {"Tessel", "tslExport", "varNameIsTooLong"},             // a FormatWidth name refused by the option parser
    {"TSLSubmit", "Tessel", "SASReportedAnError"},           // a submitted program that SAS failed
    {"TSLExport", "Tessel", "unableToObtainNMetadataElements"}, // the export's metadata not a list
    {"TSLExport", "Tessel", "metadataListCannotBeEmpty"},    // the export's metadata empty
};

// Builds one line of kernel input, a chain of assignments joined by "; ", that copies installed
// message texts to the other heads they are sent under. The rows of s_sharedTexts come first, then
// one assignment for each tsl message of g_installItems apart from the usage texts. The right
// sides are message names and not the texts, so no quoting or escaping is needed and a changed
// wording needs no change here. An equals sign in the kernel's language evaluates its right side
// at once, so the line must be evaluated after the sequence has set those messages.
const char *upperCaseMessageTexts()
{
    // The text lives in a static local, so it is first made when somebody asks for it and then
    // stays until the process ends; that is what lets the function hand out a bare pointer. The
    // language guards the creation of this object against concurrent first calls, but the filling
    // below is ordinary code and expects one caller at a time.
    static std::string s_text;
    // Non-empty means an earlier call has already built the text. Besides saving the work, this
    // return keeps the loops from appending a second copy of each assignment, and it leaves the
    // buffer unchanged so that pointers given out before stay valid. A finished text cannot be
    // empty, because s_sharedTexts has rows and each of them adds to it.
    if (!s_text.empty())
        return s_text.c_str();
    // The hand-written pairs go in ahead of the derived ones. The kernel evaluates the chain from
    // left to right, so if a pair and a derived assignment ever had the same left side, the
    // derived one would win. With the present rows there is no such clash: for example, the
    // sequence sets no tslSubmit::SASReportedAnError, so TSLSubmit::SASReportedAnError is set by
    // the pair alone.
    for (const SharedText &t : s_sharedTexts) {
        // The separator is written before an element and not after it, and is left out while the
        // text is empty. The chain therefore has no "; " at either end. A trailing semicolon would
        // still be legal kernel input, but the value of the whole expression would become Null in
        // place of the last assigned text.
        if (!s_text.empty())
            s_text += "; ";
        // The first operand is made a std::string because two plain C strings cannot be added with
        // a plus sign; from there on each addition works on a string. The second row of the table
        // gives "Tessel::varNameIsTooLong = tslExport::varNameIsTooLong". That same message is
        // picked up again by the loop below as TSLExport::varNameIsTooLong, so its text ends up
        // under three heads: tslExport, Tessel and TSLExport.
        s_text += std::string(t.pszHead) + "::" + t.pszName + " = " + t.pszFrom + "::" + t.pszName;
    }
    // Going through the installation sequence itself keeps the capitalised copies in step with it:
    // a new tsl message added there gets its TSL copy without any edit here. The copies come out
    // in the order of the sequence, although none depends on another, since each takes its text
    // from a lower-case head that this chain does not assign.
    for (int i = 0; i < g_nInstallItems; i++) {
        // A reference to the table row, so nothing is copied. The pointers taken from its pszText
        // further down point into a string literal, which lasts as long as the process.
        const InstallItem &item = g_installItems[i];
        // The order of the two tests matters. A definition row has a null pszText, and strncmp
        // must not be given a null pointer, so the kind is tested first and the short-circuit
        // skips the comparison. The prefix test is case-sensitive and looks at the start of the
        // row: "tslImport::fileDNE = ..." passes, while "Options[tslImport]=...",
        // "LibDotMember::usage = ..." and "Tessel::outOfMem = ..." are passed over. A Tessel text
        // that is needed under a function head therefore has to be listed in s_sharedTexts.
        if (item.nKind != eInstallItem_evaluate || strncmp(item.pszText, "tsl", 3) != 0)
            continue;
        // The first "::" ends the head and begins the tag. Its position is used twice below: as
        // the place from which the equals sign is searched, and as the offset at which the tag is
        // compared with the usage tag. In "tslImport::fileDNE = ..." it lies at offset 9, just
        // after the nine letters of tslImport.
        const char *pszColons = strstr(item.pszText, "::");
        // The search starts at the colons, so a match is known to lie after the head, and the
        // conditional keeps a null pointer out of strstr when there are no colons. The first match
        // is the one wanted, because message bodies can hold the same three characters: the usage
        // text of tslImport goes on with "xds = tslImport[]". The blanks on both sides are part of
        // the pattern, so a message added to the sequence must be written with a blank before and
        // after its equals sign to be found here.
        const char *pszSet = pszColons ? strstr(pszColons, " = ") : nullptr;
        // One test covers both failures, since pszSet is null when the colons are missing as well
        // as when the equals sign is. A tsl row that is not a message assignment, such as a plain
        // expression, is left out of the chain without any report. The tsl rows now in the
        // sequence all have both marks and go on to the next step.
        if (!pszSet)
            continue;
        // Takes the characters in front of the equals sign, by pointer and length, as the literal
        // has no terminator at that place. For "tslImport::fileDNE = ..." the difference of the
        // pointers is 18: 9 for the head, 2 for the colons and 7 for the tag. The blank before the
        // equals sign belongs to the match and so stays out of the name, which matters for the
        // exact comparison that follows.
        std::string name(item.pszText, pszSet - item.pszText); // tslSubmit::tag
        // Usage texts are documentation attached to the real function symbols and not messages to
        // be sent, so they get no capitalised copy. The comparison runs from the colons to the end
        // of the name and must match in full: "tslImport::usage" is compared from offset 9 and
        // skipped, while a tag that merely begins with usage would be kept. The offset cannot lie
        // past the end of the name, which would make compare throw, because the equals sign was
        // searched for from the colons onwards.
        if (name.compare(pszColons - item.pszText, std::string::npos, "::usage") == 0)
            continue;
        // The same rule as in the first loop, and the test also joins the two loops: the first
        // derived assignment is set off from the last pair by "; ". With rows in s_sharedTexts the
        // text is already non-empty here, yet keeping the test means the chain would still begin
        // correctly if this loop were the first to add something.
        if (!s_text.empty())
            s_text += "; ";
        // Dropping three characters is sound because the prefix test above has shown that they are
        // tsl. The name "tslImport::fileDNE" becomes "Import::fileDNE" and the added line is
        // "TSLImport::fileDNE = tslImport::fileDNE". The head stays part of the name, so a tag
        // used by two functions gives two separate copies: unableToCreateSASProcess is set for
        // TSLImport from tslImport and for TSLStartSAS from tslStartSAS, each with the text of its
        // own function.
        s_text += "TSL" + name.substr(3) + " = " + name;
    }
    // The pointer belongs to s_text: the caller must not free it. It is taken after the last
    // append, since an append may move the buffer and leave an earlier pointer dangling. Later
    // calls return at the top without changing the string, so they give the same address, and it
    // holds until static objects are destroyed at process exit; code that runs during that
    // destruction should not count on it.
    return s_text.c_str();
}
