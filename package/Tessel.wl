(* package/Tessel.wl -- the Wolfram Language side of Tessel: read by the kernel before SAS is
   started (Needs["Tessel`"] or Get), it tells the link program that it was read, gives the texts
   of the messages the link program sends under its upper-case heads and the meaning of its status
   symbols, turns what tslExport is given into the plain lists the link program reads, and gives
   the results of the last run (log, listing, session status, table information, preferences) as
   data. *)
BeginPackage["Tessel`"]

checkIfTesselWLIsLoaded::usage = "checkIfTesselWLIsLoaded[] gives the marker that tells the Tessel link program that this package was read."

TSLReduceXDataset::usage = "TSLReduceXDataset[{m, data}] gives {m, observations}: the metadata rules that tslExport reads (Variables with Type as a string) and the data (a Dataset, an Association of rows or a list of rows, each row an Association or a list) as a list of observations, each a list of values."

TSLLastLog::usage = "TSLLastLog[] gives the whole SAS log of the last program that SAS ran for this link (tslSubmit, tslCheckSAS, tslResetSAS, TSLSessionStatus) as a string, line ends CR LF, or Missing[\"NotAvailable\"] when there is none."

TSLLastListing::usage = "TSLLastListing[] gives the SAS output (listing) of the last program that SAS ran for this link as a string (\"\" when it printed nothing), or Missing[\"NotAvailable\"] when there is none."

TSLSessionStatus::usage = "TSLSessionStatus[] runs a %put of SAS's return codes with the display suppressed and gives <|\"SYSCC\" -> n, \"SYSERR\" -> m|>; $Failed when SAS is not running or the log does not show them. It replaces the last log and listing."

TSLTableInformation::usage = "TSLTableInformation[xds] gives the table information of an import's answer xds = {m, ds} as an Association, each variable's properties in \"Variables\" an Association too; $Failed for anything else."

TSLPreferencesAssociation::usage = "TSLPreferencesAssociation[] gives the preferences that tslPreferences[] shows as an Association: \"Path to SAS\" and each label with its value (True or False for yes and no, an integer for a number, Missing[\"NotSet\"] for an empty path, else the text)."

(* The status symbols the link program answers with. *)
$Success::usage = "$Success: the call did what was asked (SAS started or ended, a preference changed, a task ran). Nothing more to do."
$Completed::usage = "$Completed: SAS ran the program to its end (tslSubmit with nothing to show, tslResetSAS). The program may still have failed inside SAS: look at TSLLastLog[] or tslCheckSAS[]."
$ErrorDetected::usage = "$ErrorDetected: SAS reported an error, or the log holds \"ERROR\". Read the log (tslReportLastRun[] or TSLLastLog[]), mend the program and run tslResetSAS[] to leave SAS's syntax-check mode before the next run."
$NoErrorDetected::usage = "$NoErrorDetected: tslCheckSAS[] found no error pending in the SAS session: SYSERR and SYSCC are 0."
$Cancelled::usage = "$Cancelled: a dialog was cancelled, or Cancel was pressed in the progress window while SAS worked. Nothing was changed; call the function again to go on."
$UnableToRun::usage = "$UnableToRun: SAS is not running, so tslCheckSAS[] or tslResetSAS[] could not ask it anything. Start it with tslStartSAS[]."
$SASIsAlreadyRunning::usage = "$SASIsAlreadyRunning: tslStartSAS[] found a SAS session already running for this link or another Tessel link program; that session is used. To start afresh, end it with tslExitSAS[] first (from the program that started it)."
$ExportCancelledByUser::usage = "$ExportCancelledByUser: a dialog of tslExport (where to save, passwords, overwrite) was cancelled; nothing was written."
$ExportFailureEncryptionRequiresReadPassword::usage = "$ExportFailureEncryptionRequiresReadPassword: tslExport was asked to encrypt the data set without a read password; give one in the password dialog, or do not ask for Encrypted."
$ExportFailureSetPassword::usage = "$ExportFailureSetPassword: tslExport wrote the data set but SAS could not set its passwords; the data set may be unprotected: look at the log (TSLLastLog[]) and set them in SAS."

(* The texts of the messages the link program sends under its upper-case heads: the same texts as
   the ones it installs under the lower-case function of the same name. *)
TSLImport::fileDNE = "The file specified does not exist."
TSLImport::unableToParsePath = "Unable to parse file path."
TSLImport::unableToOpenSASDS = "Unable to open SAS data set."
TSLImport::unableToCreateSASProcess = "Unable to create SAS process."
TSLImport::unableToSendDataToMath = "Unable to send data to Mathematica."
TSLImport::SASDSHasZeroObs = "SAS data set has 0 observations."
TSLImport::SASDSnObsExceedsMAXINT32 = "Number of observations in SAS data set exceeds maximum allowed Mathematica list length."
TSLImport::SASDSHasZeroCols = "SAS data set has 0 variables."
TSLImport::unknownError = "Unknown error."
TSLImport::unknownWarning = "Unknown warning."
TSLImport::importCompleted = "The SAS data set `1` was imported to a Mathematica list."
TSLImport::optionIgnoredForImportingJMPDT = "The FormatLibs, ApplyFormatToType,  and Protected options are ignored when importing a JMP data table."

TSLExport::missingMetadataList = "The metadata list is missing."
TSLExport::emptyMetadataList = "The metadata list cannot be empty."
TSLExport::missingObservationsList = "The observations list for export is missing."
TSLExport::emptyObservationsList = "The observations list for export cannot be empty."
TSLExport::exportListIsIllFormed = "The input list for export is ill-formed."
TSLExport::unableToDetermineVarType = "Unable to determine the variable type for value in position `1` in first row of input list for export."
TSLExport::userRejectedVarDescriptorsForExport = "User rejected variable descriptors proposed for export."
TSLExport::unableToObtainNVars = "Unable to obtain number of variables."
TSLExport::unableToObtainNVarDescriptors = "Unable to obtain number of variable descriptors."
TSLExport::nVarsIsZero = "Number of variables cannot be zero."
TSLExport::nVarPropertiesMustBeGTE2 = "Number of variable properties must be >= 2."
TSLExport::varNameMissing = "Variable name must be provided."
TSLExport::varNameIsTooLong = "Variable name \"`1`\" is too long."
TSLExport::varNameHasIllegalChar = "Variable name \"`1`\" contains an illegal character."
TSLExport::varTypeMissing = "Variable type must be provided."
TSLExport::varTypeIsEmptyStr = "Variable type cannot be the empty string (must be either Numeric or Character)."
TSLExport::varTypeNotRecognized = "Variable type not recognized (must be either Numeric or Character)."
TSLExport::colWidthMissing = "Column width must be provided for a character variable."
TSLExport::colWidthInvalid = "Column width `1` is invalid."
TSLExport::colLabelIsTooLong = "Column label \"`1`\" is too long."
TSLExport::nRulesFoundNEQnRulesParsed = "Number of rules found(`1`) != number of rules expected(`2`) in variable descriptor `3`."
TSLExport::unableToObtainObs = "The list of observations must be a list of SAS-compatible observations. Each such observation must be a list of values of type character, numeric or datetime."
TSLExport::unableToObtainObsForRowK = "Unable to obtain list for observation `1`."
TSLExport::nValuesNEQnVarsInObs = "Number of values(`1`) != number of variables(`2`) in observation `3`."
TSLExport::unableToObtainVarValue = "Unable to obtain value of variable `1` in observation `2`."
TSLExport::unableToParseDateValue = "Unable to parse value of date variable `1` in observation `2`."
TSLExport::unableToObtainDateValueComponents = "Unable to obtain components of date variable `1` in observation `2`."
TSLExport::unableToConvertDate = "Unable to convert `1` date from system time to file time. GetLastError=`2`."
TSLExport::dataListIsEmpty = "Observation vectors list is empty."
TSLExport::keywordNotRecognized = "Keyword not recognized."
TSLExport::firstArgMustBeAList = "First argument must be a data set list."
TSLExport::unableToparseTableAttributeOptions = "Unable to parse export options."
TSLExport::exportCompleted = "Mathematica list was exported to SAS data set `1`."
TSLExport::exportToJMPCompleted = "Mathematica list was exported to JMP data table `1`."
TSLExport::encryptedOptionRequiresReadPwd = "The Encrypted option requires a Read password."
TSLExport::dsNameIsReserved = "\"`1`\" is a reserved SAS name and cannot be used to name a your own data set."
TSLExport::dsNameIsTooLong = "\"`1`\" is invalid. SAS does  not allow a data set name to exceed 32 characters in length."
TSLExport::exportToFileTypeNotSupported = "Export to \"`1`\" file type is not supported."
TSLExport::optionIgnoredForExportingToJMPDT = "The Protected and Encrypted options are  ignored when exporting to a JMP data table."
TSLExport::unableToObtainNMetadataElements = "Unable to obtain number of metadata elements."
TSLExport::metadataListCannotBeEmpty = "Metadata list cannot be empty."

TSLSubmit::pathToSASProgramIsInvalid = "The SAS program specified does not exist."
TSLSubmit::submitCodeCompleted = "SAS finished running the program."
TSLSubmit::submitFileCompleted = "SAS finished running the program \"`1`\"."
TSLSubmit::submitCodeCompletedNoLogFlagReported = "SAS finished running the program without reporting any LogTrigger strings in the log."
TSLSubmit::submitFileCompletedNoLogFlagReported = "SAS finished running the program \"`1`\" without reporting any LogTrigger strings in the log."
TSLSubmit::submitCannotHaveBothPathAndCodeOpts = "You cannot specify both the Path and Code options."
TSLSubmit::submitCodeLogFlagReported = "SAS finished running the program. The LogTrigger string was reported in the log: \"`1`\"."
TSLSubmit::submitFileLogFlagReported = "SAS finished running the program \"`1`\". The LogTrigger string was reported in the log: \"`2`\"."
TSLSubmit::SASSystemBatchStatus = "`1` `2`"
TSLSubmit::SASSystemBatchStatusFull = "`1`\n`2`\n`3`\n`4`\n`5`\n`6`"
TSLSubmit::SASSystemErrorCodeSYSCC = "submit: syscc error raised: `1`"
TSLSubmit::SASSystemErrorCodeSYSERR = "submit: syserr error raised: `1`"

TSLStartSAS::startSessionSucceeded = "SAS session has started."
TSLStartSAS::unableToStartSharedMemory = "Unable to start shared memory."
TSLStartSAS::unableToCreateSASProcessMutex = "Unable to create SASProcessMutex."
TSLStartSAS::unableToEstablishcommLink = "Unable to establish communication link with SAS."
TSLStartSAS::pathToSASexeIsInvalid = "The specified SAS executable does not exist."
TSLStartSAS::unableToStartSASSession = "Unable to start SAS session."
TSLStartSAS::unableToCreateSASProcess = "Unable to create SAS process."

TSLExitSAS::endSessionSucceeded = "SAS session has terminated."
TSLExitSAS::forcedSASProcessToTerminate = "An attempt was made to force the SAS process to terminate. Check the Task Manager to verify that SAS has exited."

TSLAssignLibname::assignLibnameSucceeded = "Libname \"`1`\" was assigned."
TSLAssignLibname::libnameIsReserved = "\"`1`\" is a reserved SAS library name and cannot be used to name something else."

TSLPreferences::noCurrentPathToSASexe = "LaunchOnInstall option is ignored. No valid current path to SAS.exe exists."
TSLPreferences::unableToSetSASexePathInRegistry = "Unable to save path to SAS.exe in registry."
TSLPreferences::preferenceSettings = "Preference Settings"
TSLSubmit::SASReportedAnError = "SAS reported an error."

Begin["`Private`"]

(* The loaded marker: the link program compares the answer with the same constant. *)
checkIfTesselWLIsLoaded[] := 718271828

(* The link program evaluates this while an export waits for it, so it prints nothing and issues
   no message: an expression that does not fit is given back as it is, and the export reports it. *)
TSLReduceXDataset[{m_List, data_}] := {metadata[m], observations[data]}
TSLReduceXDataset[xds_] := xds

(* The table attributes and the variable properties the export takes, upper-cased; an import's
   answer carries more (FormatWidth), which are left out. *)
tableKeys = {"NOBS", "NVARS", "PATH", "LIBDOTMEMBER", "LABEL", "ENCRYPTED", "PROTECTED", "VARIABLES"}
variableKeys = {"NAME", "TYPE", "WIDTH", "LABEL", "FMT", "INFMT"}

keyText[k_String] := k
keyText[k_Symbol] := SymbolName[k]
keyText[_] := ""

takenQ[keys_List, k_ -> _] := MemberQ[keys, ToUpperCase[keyText[k]]]
takenQ[_, _] := False

metadata[m_List] := tableRule /@ Select[m, takenQ[tableKeys, #] &]

tableRule[k_ -> v_List] := If[ToUpperCase[keyText[k]] === "VARIABLES", keyText[k] -> variable /@ v, keyText[k] -> v]
tableRule[k_ -> v_] := keyText[k] -> v

variable[d_List] := variableRule /@ Select[d, takenQ[variableKeys, #] &]
variable[d_] := d

(* An import gives the type as the symbol Numeric or Character; the export reads a string. *)
variableRule[k_ -> t_Symbol] := If[ToUpperCase[keyText[k]] === "TYPE", keyText[k] -> SymbolName[t], keyText[k] -> t]
variableRule[k_ -> v_] := keyText[k] -> v

(* The rows as lists of values, in one step over the whole data: a Dataset's own data, an
   Association's values (a numbered Dataset: row number -> row), and the values of rows that are
   Associations. *)
observations[ds_Dataset] := rows[Normal[ds]]
observations[a_Association] := rows[Values[a]]
observations[l_List] := rows[l]
observations[x_] := x

rows[a_Association] := rows[Values[a]]
rows[{}] := {}
rows[l_List] := If[Head[First[l]] === Association, Values[l], l]
rows[x_] := x

(* ---- The last run as data ---- *)

(* The link program has SAS print a submitted program's log and listing into these two files of
   its working folder, <Documents>\Tessel\temp, and leaves them there until the next run. *)
lastRunFile[name_String] := readText[FileNameJoin[{$UserDocumentsDirectory, "Tessel", "temp", name}]]
readText[path_String] := If[FileExistsQ[path], ReadString[path], Missing["NotAvailable"]]

TSLLastLog[] := lastRunFile["tessel.printto.log"]
TSLLastListing[] := lastRunFile["tessel.printto.lst"]

(* The return codes are written after a marker that the program's own echo in the log does not
   hold with numbers after it: the last piece after the marker is the %put's line. *)
statusMarker = "TSLSTATUS SYSCC="
statusProgram = "%put TSLSTATUS SYSCC=&syscc SYSERR=&syserr;"

(* Quiet: a session in an error state has the submit report SYSCC again, which the result shows. *)
TSLSessionStatus[] := statusOf[Quiet[Global`tslSubmit[Global`Code -> statusProgram, Global`SASResults -> {"None"}]]]

statusOf[$Failed] := $Failed
statusOf[$Cancelled] := $Failed
statusOf[_] := statusFromLog[TSLLastLog[]]

statusFromLog[log_String] := If[StringContainsQ[log, statusMarker], statusLine[Part[StringSplit[log, statusMarker], -1]], $Failed]
statusFromLog[_] := $Failed

statusLine[rest_String] := statusCodes[StringSplit[First[StringSplit[rest <> "\r\n", "\r\n"]], " SYSERR="]]

statusCodes[{cc_String, err_String}] := codesAssociation[FromDigits[cc], FromDigits[err]]
statusCodes[_] := $Failed

codesAssociation[cc_Integer, err_Integer] := <|"SYSCC" -> cc, "SYSERR" -> err|>
codesAssociation[_, _] := $Failed

(* An import's answer {m, ds}: m's rules as an Association, each variable's list of rules too. *)
TSLTableInformation[{m_List, _}] := Association[informationRule /@ m]
TSLTableInformation[_] := $Failed

informationRule[k_ -> v_List] := If[keyText[k] === "Variables", keyText[k] -> (variableAssociation /@ v), keyText[k] -> v]
informationRule[k_ -> v_] := keyText[k] -> v
informationRule[x_] := x

variableAssociation[d_List] := Association[(keyText[First[#]] -> Part[#, 2]) & /@ d]
variableAssociation[d_] := d

(* tslPreferences[] answers TableForm[{"Path to SAS: ...", {label, value}, ...}], every value a
   text: "yes" or "no", a path or "(not set)", and for the one number, the rows a Dataset shows,
   its digits or "0 (Mathematica will determine)". *)
TSLPreferencesAssociation[] := preferences[Global`tslPreferences[]]

preferences[TableForm[t_List]] := Association[preferenceRule /@ t]
preferences[_] := $Failed

preferenceRule[line_String] := "Path to SAS" -> preferenceValue[StringTake[line, {14, -1}]]
preferenceRule[{label_String, value_String}] := label -> If[StringContainsQ[label, "Maximum Number of Rows"], rowCount[value], preferenceValue[value]]
preferenceRule[x_] := x

preferenceValue["yes"] := True
preferenceValue["no"] := False
preferenceValue["(not set)"] := Missing["NotSet"]
preferenceValue[v_] := v

rowCount["0 (Mathematica will determine)"] := 0
rowCount[s_String] := FromDigits[s]

End[]

EndPackage[]
