// tests/messages/messages_test.cpp -- the lookups and the emitters, written to a loopback link.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "linktext.h"
#include "messages/messages.h"

TEST(Lookups, MessageNamesCoverExactlyTheNamedCodes)
{
    int nNamed = 0;
    for (int code = -2; code <= 160; code++)
        if (getMessageName(code) != nullptr)
            nNamed++;
    EXPECT_EQ(nNamed, 148);

    struct Case {
        int code;
        const char *name; // null: no name
    } cases[] = {
        {0, nullptr}, {1, "submitCodeCompleted"}, {13, "version"}, {14, nullptr}, {20, nullptr},
        {57, "internalError"}, {127, nullptr}, {135, nullptr}, {145, "optionValueExceedsAllowedLen"},
        {154, "unableToWriteObservations"}, {155, nullptr}, {-1, nullptr},
    };
    for (const Case &c : cases) {
        const char *got = getMessageName(c.code);
        if (c.name == nullptr)
            EXPECT_EQ(got, nullptr) << "code " << c.code;
        else
            EXPECT_STREQ(got, c.name) << "code " << c.code;
    }
}

// Every code from -2 to 160 against the names and enum values the program has always had: the
// named codes with their enum constants, every other code without a name.
TEST(Lookups, EveryCodeAnswersAsItAlwaysHas)
{
    struct Named {
        int nEnum;          // the enum constant
        int code;           // its number, as the kernel's messages know it
        const char *pszName;
    } named[] = {
        {eMessageCode_submitCodeCompleted, 1, "submitCodeCompleted"},
        {eMessageCode_submitFileCompleted, 2, "submitFileCompleted"},
        {eMessageCode_submitCodeCompletedNoLogFlagReported, 3, "submitCodeCompletedNoLogFlagReported"},
        {eMessageCode_submitFileCompletedNoLogFlagReported, 4, "submitFileCompletedNoLogFlagReported"},
        {eMessageCode_importCompleted, 5, "importCompleted"},
        {eMessageCode_exportCompleted, 6, "exportCompleted"},
        {eMessageCode_exportToJMPCompleted, 7, "exportToJMPCompleted"},
        {eMessageCode_startSessionSucceeded, 8, "startSessionSucceeded"},
        {eMessageCode_endSessionSucceeded, 9, "endSessionSucceeded"},
        {eMessageCode_assignLibnameSucceeded, 10, "assignLibnameSucceeded"},
        {eMessageCode_SASSystemBatchStatus, 11, "SASSystemBatchStatus"},
        {eMessageCode_SASSystemBatchStatusFull, 12, "SASSystemBatchStatusFull"},
        {eMessageCode_version, 13, "version"},
        {eMessageCode_contact, 17, "contact"},
        {eMessageCode_preferenceSettings, 18, "preferenceSettings"},
        {eMessageCode_viewerIsAlreadyOpen, 19, "viewerIsAlreadyOpen"},
        {eMessageCode_SASSystemErrorCodeSYSCC, 21, "SASSystemErrorCodeSYSCC"},
        {eMessageCode_SASSystemErrorCodeSYSERR, 22, "SASSystemErrorCodeSYSERR"},
        {eMessageCode_badInstallation, 23, "badInstallation"},
        {eMessageCode_tesselWLNotLoaded, 24, "tesselWLNotLoaded"},
        {eMessageCode_fileDNE, 25, "fileDNE"},
        {eMessageCode_pathDNE, 26, "pathDNE"},
        {eMessageCode_unableToStartSharedMemory, 27, "unableToStartSharedMemory"},
        {eMessageCode_unableToCreateSASProcessMutex, 28, "unableToCreateSASProcessMutex"},
        {eMessageCode_unableToStartSASSession, 29, "unableToStartSASSession"},
        {eMessageCode_unableToEstablishcommLink, 30, "unableToEstablishcommLink"},
        {eMessageCode_commLinkBroken, 31, "commLinkBroken"},
        {eMessageCode_unrecognizedFileExt, 32, "unrecognizedFileExt"},
        {eMessageCode_unableToParsePath, 33, "unableToParsePath"},
        {eMessageCode_eitherPathOrLibDotMemberOptIsRequired, 34, "eitherPathOrLibDotMemberOptIsRequired"},
        {eMessageCode_dataViewerIDIsInvalid, 35, "dataViewerIDIsInvalid"},
        {eMessageCode_unableToOpenSASDS, 36, "unableToOpenSASDS"},
        {eMessageCode_unableToObtainNMetadataElements, 37, "unableToObtainNMetadataElements"},
        {eMessageCode_metadataListCannotBeEmpty, 38, "metadataListCannotBeEmpty"},
        {eMessageCode_unableToObtainNVars, 39, "unableToObtainNVars"},
        {eMessageCode_unableToObtainNVarDescriptors, 40, "unableToObtainNVarDescriptors"},
        {eMessageCode_nVarsIsZero, 41, "nVarsIsZero"},
        {eMessageCode_nVarPropertiesMustBeGTE2, 42, "nVarPropertiesMustBeGTE2"},
        {eMessageCode_unableToOpenFile, 43, "unableToOpenFile"},
        {eMessageCode_unableToWriteToFile, 44, "unableToWriteToFile"},
        {eMessageCode_unableToCreateProcess, 45, "unableToCreateProcess"},
        {eMessageCode_unableToGetExitCodeForProcess, 46, "unableToGetExitCodeForProcess"},
        {eMessageCode_unexpectedTerminationProcess, 47, "unexpectedTerminationProcess"},
        {eMessageCode_unableToGetFileSize, 48, "unableToGetFileSize"},
        {eMessageCode_unableToReadFile, 49, "unableToReadFile"},
        {eMessageCode_SASReportedAnError, 50, "SASReportedAnError"},
        {eMessageCode_SASReportedAnErrorWithStatus, 51, "SASReportedAnErrorWithStatus"},
        {eMessageCode_ERRORKeywordFoundInLog, 52, "ERRORKeywordFoundInLog"},
        {eMessageCode_SASDSHasZeroObs, 53, "SASDSHasZeroObs"},
        {eMessageCode_SASDSnObsExceedsMAXINT32, 54, "SASDSnObsExceedsMAXINT32"},
        {eMessageCode_SASDSHasZeroCols, 55, "SASDSHasZeroCols"},
        {eMessageCode_outOfMem, 56, "outOfMem"},
        {eMessageCode_internalError, 57, "internalError"},
        {eMessageCode_varNameMissing, 58, "varNameMissing"},
        {eMessageCode_varNameIsTooLong, 59, "varNameIsTooLong"},
        {eMessageCode_varNameHasIllegalChar, 60, "varNameHasIllegalChar"},
        {eMessageCode_nRulesFoundNEQnRulesParsedInTabAtts, 61, "nRulesFoundNEQnRulesParsedInTabAtts"},
        {eMessageCode_nRulesFoundNEQnRulesParsed, 62, "nRulesFoundNEQnRulesParsed"},
        {eMessageCode_varTypeMissing, 63, "varTypeMissing"},
        {eMessageCode_varTypeIsEmptyStr, 64, "varTypeIsEmptyStr"},
        {eMessageCode_varTypeNotRecognized, 65, "varTypeNotRecognized"},
        {eMessageCode_colWidthMissing, 66, "colWidthMissing"},
        {eMessageCode_colLabelIsTooLong, 67, "colLabelIsTooLong"},
        {eMessageCode_colWidthInvalid, 68, "colWidthInvalid"},
        {eMessageCode_unableToObtainNElementsInList, 69, "unableToObtainNElementsInList"},
        {eMessageCode_dataSetListIsIllFormed, 70, "dataSetListIsIllFormed"},
        {eMessageCode_dataListIsEmpty, 71, "dataListIsEmpty"},
        {eMessageCode_unableToObtainNObs, 72, "unableToObtainNObs"},
        {eMessageCode_exportMMDatasetNotSupported, 73, "exportMMDatasetNotSupported"},
        {eMessageCode_unableToObtainObs, 74, "unableToObtainObs"},
        {eMessageCode_unableToObtainObsForRowK, 75, "unableToObtainObsForRowK"},
        {eMessageCode_nValuesNEQnVarsInObs, 76, "nValuesNEQnVarsInObs"},
        {eMessageCode_unableToObtainVarValue, 77, "unableToObtainVarValue"},
        {eMessageCode_unableToParseDateValue, 78, "unableToParseDateValue"},
        {eMessageCode_unableToObtainDateValueComponents, 79, "unableToObtainDateValueComponents"},
        {eMessageCode_unableToConvertDate, 80, "unableToConvertDate"},
        {eMessageCode_keywordNotRecognized, 81, "keywordNotRecognized"},
        {eMessageCode_unableToGetValueFromWLinkForItemType, 82, "unableToGetValueFromWLinkForItemType"},
        {eMessageCode_unableToparseTableAttributeOptions, 83, "unableToparseTableAttributeOptions"},
        {eMessageCode_firstArgMustBeAList, 84, "firstArgMustBeAList"},
        {eMessageCode_unableToInsertRule, 85, "unableToInsertRule"},
        {eMessageCode_unableToInsertKeyword, 86, "unableToInsertKeyword"},
        {eMessageCode_unableToInsertValue, 87, "unableToInsertValue"},
        {eMessageCode_unableToSetSASexePathInRegistry, 88, "unableToSetSASexePathInRegistry"},
        {eMessageCode_pathOptWithoutLibnameOptNotAllowed, 89, "pathOptWithoutLibnameOptNotAllowed"},
        {eMessageCode_libnameIsReserved, 90, "libnameIsReserved"},
        {eMessageCode_dsNameIsReserved, 91, "dsNameIsReserved"},
        {eMessageCode_dsNameIsTooLong, 92, "dsNameIsTooLong"},
        {eMessageCode_libnameIsTooLong, 93, "libnameIsTooLong"},
        {eMessageCode_exportToFileTypeNotSupported, 94, "exportToFileTypeNotSupported"},
        {eMessageCode_optionIgnoredForExportingToJMPDT, 95, "optionIgnoredForExportingToJMPDT"},
        {eMessageCode_userCancelledProcess, 96, "userCancelledProcess"},
        {eMessageCode_optionSyntaxError, 97, "optionSyntaxError"},
        {eMessageCode_optionValueMustBePosNum, 98, "optionValueMustBePosNum"},
        {eMessageCode_optionVal1MustBeLTEoptionVal2, 99, "optionVal1MustBeLTEoptionVal2"},
        {eMessageCode_optionValueMustBeAList, 100, "optionValueMustBeAList"},
        {eMessageCode_optionValueCannotBeTheEmptyList, 101, "optionValueCannotBeTheEmptyList"},
        {eMessageCode_formatWidthRuleIsMissing, 102, "formatWidthRuleIsMissing"},
        {eMessageCode_formatWidthVarNameIsEmptyStr, 103, "formatWidthVarNameIsEmptyStr"},
        {eMessageCode_formatWidthMustBePosNum, 104, "formatWidthMustBePosNum"},
        {eMessageCode_elementOfListMustBeAString, 105, "elementOfListMustBeAString"},
        {eMessageCode_emptyKeepListIsInvalid, 106, "emptyKeepListIsInvalid"},
        {eMessageCode_firstObsIndexIsInvalid, 107, "firstObsIndexIsInvalid"},
        {eMessageCode_lastObsIndexMustBeGTEfirstObsIndex, 108, "lastObsIndexMustBeGTEfirstObsIndex"},
        {eMessageCode_selectObsRangeOptionIgnored, 109, "selectObsRangeOptionIgnored"},
        {eMessageCode_dropVarsOptionIgnored, 110, "dropVarsOptionIgnored"},
        {eMessageCode_listMustContain1or2Integers, 111, "listMustContain1or2Integers"},
        {eMessageCode_listMustContain2Integers, 112, "listMustContain2Integers"},
        {eMessageCode_elementOfListMustBeANonEmptyDQString, 113, "elementOfListMustBeANonEmptyDQString"},
        {eMessageCode_stringElementOfListIsTooLong, 114, "stringElementOfListIsTooLong"},
        {eMessageCode_stringElementOfListIsIllFormed, 115, "stringElementOfListIsIllFormed"},
        {eMessageCode_missingMetadataList, 116, "missingMetadataList"},
        {eMessageCode_emptyMetadataList, 117, "emptyMetadataList"},
        {eMessageCode_missingObservationsList, 118, "missingObservationsList"},
        {eMessageCode_emptyObservationsList, 119, "emptyObservationsList"},
        {eMessageCode_exportListIsIllFormed, 120, "exportListIsIllFormed"},
        {eMessageCode_userRejectedVarDescriptorsForExport, 121, "userRejectedVarDescriptorsForExport"},
        {eMessageCode_unableToDetermineVarType, 122, "unableToDetermineVarType"},
        {eMessageCode_encryptedOptionRequiresReadPwd, 123, "encryptedOptionRequiresReadPwd"},
        {eMessageCode_submitCodeLogFlagReported, 124, "submitCodeLogFlagReported"},
        {eMessageCode_submitFileLogFlagReported, 125, "submitFileLogFlagReported"},
        {eMessageCode_unableToDetermineFileType, 126, "unableToDetermineFileType"},
        {eMessageCode_pathToSASexeIsInvalid, 128, "pathToSASexeIsInvalid"},
        {eMessageCode_noCurrentPathToSASexe, 129, "noCurrentPathToSASexe"},
        {eMessageCode_pathToSASProgramIsInvalid, 130, "pathToSASProgramIsInvalid"},
        {eMessageCode_SASSessionPreExists, 131, "SASSessionPreExists"},
        {eMessageCode_SASIsAlreadyRunning, 132, "SASIsAlreadyRunning"},
        {eMessageCode_SASIsNotRunning, 133, "SASIsNotRunning"},
        {eMessageCode_WLMayNoBeLoaded, 134, "WLMayNoBeLoaded"},
        {eMessageCode_unableToDetermineIfSASIsRunning, 136, "unableToDetermineIfSASIsRunning"},
        {eMessageCode_forcedSASProcessToTerminate, 137, "forcedSASProcessToTerminate"},
        {eMessageCode_unableToParseOptionKeyword, 138, "unableToParseOptionKeyword"},
        {eMessageCode_optionKeywordIsNotRecognized, 139, "optionKeywordIsNotRecognized"},
        {eMessageCode_optionKeywordIsEmptyStr, 140, "optionKeywordIsEmptyStr"},
        {eMessageCode_unableToParseOptionValue, 141, "unableToParseOptionValue"},
        {eMessageCode_unableToParseOptionValueMustBeDQString, 142, "unableToParseOptionValueMustBeDQString"},
        {eMessageCode_optionValueIsEmptyStr, 143, "optionValueIsEmptyStr"},
        {eMessageCode_optionValueIsNotRecognized, 144, "optionValueIsNotRecognized"},
        {eMessageCode_optionValueExceedsAllowedLen, 145, "optionValueExceedsAllowedLen"},
        {eMessageCode_showSubmitOutputOptionValueInvalid, 146, "showSubmitOutputOptionValueInvalid"},
        {eMessageCode_optionValueMustBeFromEnum, 147, "optionValueMustBeFromEnum"},
        {eMessageCode_optionValueNotRecognizedMustBeFromEnum, 148, "optionValueNotRecognizedMustBeFromEnum"},
        {eMessageCode_libDotMemberOptTakesPriorityOverPath, 149, "libDotMemberOptTakesPriorityOverPath"},
        {eMessageCode_libnameOptTakesPriorityOverLibDotMemberAndPath, 150, "libnameOptTakesPriorityOverLibDotMemberAndPath"},
        {eMessageCode_submitCannotHaveBothPathAndCodeOpts, 151, "submitCannotHaveBothPathAndCodeOpts"},
        {eMessageCode_optionIgnoredForImportingJMPDT, 152, "optionIgnoredForImportingJMPDT"},
        {eMessageCode_unableToParseVarDescriptorList, 153, "unableToParseVarDescriptorList"},
        {eMessageCode_unableToWriteObservations, 154, "unableToWriteObservations"},
    };
    const char *expected[161] = {};
    for (const Named &n : named) {
        EXPECT_EQ(n.nEnum, n.code) << n.pszName;
        ASSERT_TRUE(n.code >= 0 && n.code <= 160) << n.pszName;
        expected[n.code] = n.pszName;
    }
    for (int code = -2; code <= 160; code++) {
        const char *got = getMessageName(code);
        const char *want = code >= 0 ? expected[code] : nullptr;
        if (want == nullptr)
            EXPECT_EQ(got, nullptr) << "code " << code;
        else
            EXPECT_STREQ(got, want) << "code " << code;
    }
    EXPECT_EQ(kMaxMessageCode, 154);
}

TEST(Lookups, FunctionSymbols)
{
    struct Case {
        int id;
        const char *symbol;
    } cases[] = {
        {0, "Tessel"}, {1, "Tessel"}, {3, "TSLStartSAS"}, {5, "TSLSubmit"}, {7, "TSLExport"},
        {8, "TesselShowOutputAndLog"}, {13, "Tessel"}, {14, "TSLReportProbem"}, {18, "ViewLib"},
        {19, "Tessel"}, {-5, "Tessel"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(getFunctionSymbol(c.id), c.symbol) << "id " << c.id;
}

// Each case runs one emitter, then writes the caller's result $Failed; the whole expression read
// back shows what the emitter wrote.
TEST(Emitters, WriteTheOpenAnswerOrNothing)
{
    struct Case {
        const char *what;
        std::function<int()> emit;
        int written;
        const char *expected;
    } cases[] = {
        {"putMessage no strings", [] { return putMessage(5, 1, nullptr, nullptr, nullptr); }, 1,
         "CompoundExpression[Message[MessageName[TSLSubmit, \"submitCodeCompleted\"]], $Failed]"},
        {"putMessage unnamed code 20", [] { return putMessage(0, 20, "x", nullptr, nullptr); }, 0,
         "$Failed"},
        {"putMessage code above 154", [] { return putMessage(0, 155, "x", nullptr, nullptr); }, 0,
         "$Failed"},
        {"putMessage null second string ends the list",
         [] { return putMessage(0, 57, "a", nullptr, "c"); }, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"internalError\"], \"a\"], $Failed]"},
        {"putMessage three strings", [] { return putMessage(6, 5, "a", "b", "c"); }, 1,
         "CompoundExpression[Message[MessageName[TSLImport, \"importCompleted\"], \"a\", \"b\", \"c\"], $Failed]"},
        {"putMessageInt", [] { return putMessageInt(7, 122, 3); }, 1,
         "CompoundExpression[Message[MessageName[TSLExport, \"unableToDetermineVarType\"], 3], $Failed]"},
        {"putMessageIntInt", [] { return putMessageIntInt(0, 99, -1, 2); }, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"optionVal1MustBeLTEoptionVal2\"], -1, 2], $Failed]"},
        {"putMessageIntIntInt always TSLExport", [] { return putMessageIntIntInt(62, 4, 5, 6); }, 1,
         "CompoundExpression[Message[MessageName[TSLExport, \"nRulesFoundNEQnRulesParsed\"], 4, 5, 6], $Failed]"},
        {"putMessageIntIntInt unnamed", [] { return putMessageIntIntInt(127, 4, 5, 6); }, 0, "$Failed"},
        {"putMessageStrInt", [] { return putMessageStrInt(0, 44, "f.txt", 5); }, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"unableToWriteToFile\"], \"f.txt\", 5], $Failed]"},
        {"putMessageStrInt null string", [] { return putMessageStrInt(0, 44, nullptr, 5); }, 0,
         "$Failed"},
        {"putMessageBatchStatusFull",
         [] { return putMessageBatchStatusFull("1", "2", "3", "4", "5", "6"); }, 1,
         "CompoundExpression[Message[MessageName[TSLSubmit, \"SASSystemBatchStatusFull\"], \"1\", \"2\", \"3\", \"4\", \"5\", \"6\"], $Failed]"},
        {"putMessageBatchStatusFull null string",
         [] { return putMessageBatchStatusFull("1", "2", nullptr, "4", "5", "6"); }, 0, "$Failed"},
        {"putMessageOptionTooLong", [] { return putMessageOptionTooLong("abc", 8, "Libname"); }, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"optionValueExceedsAllowedLen\"], \"abc\", 8, \"Libname\"], $Failed]"},
        {"putMessageOptionTooLong null first", [] { return putMessageOptionTooLong(nullptr, 8, "x"); },
         0, "$Failed"},
        {"putMessageOptionTooLong null second", [] { return putMessageOptionTooLong("x", 8, nullptr); },
         0, "$Failed"},
        {"answerInternalError", [] { return answerInternalError("unable to seek"); }, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"internalError\"], \"unable to seek\"], $Failed]"},
    };
    for (const Case &c : cases) {
        LoopbackFixture lb;
        ASSERT_NE(lb.link, nullptr);
        stdlink = lb.link;
        int written = c.emit();
        bool isAnswer = std::string(c.what) == "answerInternalError";
        if (!isAnswer) {
            ASSERT_TRUE(putStatus(kStatusFailed)) << c.what;
        }
        WSEndPacket(lb.link);
        EXPECT_EQ(written, c.written) << c.what;
        EXPECT_EQ(readExpressionText(lb.link), c.expected) << c.what;
        stdlink = nullptr;
    }
}

TEST(Emitters, WriteNothingWhileStdlinkIsNull)
{
    stdlink = nullptr;
    EXPECT_EQ(putMessage(5, 1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(putMessageInt(0, 57, 1), 0);
    EXPECT_EQ(putMessageBatchStatusFull("1", "2", "3", "4", "5", "6"), 0);
    EXPECT_EQ(putStatus(kStatusFailed), 0);
    EXPECT_EQ(answerInternalError("x"), 0);
}
