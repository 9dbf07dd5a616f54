(* needs: realdata *)
(* Damaged copies of a real data set, made here from its bytes: empty, cut short at three places,
   one byte overwritten in the file's signature, in the header's length and in the first page's
   header at byte 17 (the rows stay readable and come whole), and 200 bytes of the first
   page's subheader pointers overwritten. Each import gives one clear answer, a message and {} or
   the data, and the session goes on answering: the whole file imports afterwards. *)
Needs["Tessel`"]
KernelTest`SetEnvironment["TESSEL_SAS_CLOCK", "2026-03-07T10:04"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
KernelTest`SASRecord[];
bytes = ReadString[FileNameJoin[{KernelTest`RealData, "sas7bdat", "haven", "hadley.sas7bdat"}]];
StringLength[bytes]
(* cut: nothing, inside the header, after the header, half the file *)
Export["C:\\tsldocs\\empty.sas7bdat", "", "Text"];
tslImport[Path -> "C:\\tsldocs\\empty.sas7bdat"]
Export["C:\\tsldocs\\cut1.sas7bdat", StringTake[bytes, 500], "Text"];
tslImport[Path -> "C:\\tsldocs\\cut1.sas7bdat"]
Export["C:\\tsldocs\\cut2.sas7bdat", StringTake[bytes, 70000], "Text"];
tslImport[Path -> "C:\\tsldocs\\cut2.sas7bdat"]
Export["C:\\tsldocs\\cut3.sas7bdat", StringTake[bytes, 131071], "Text"];
tslImport[Path -> "C:\\tsldocs\\cut3.sas7bdat"]
(* one byte overwritten: the signature, the page size, a page's type *)
Export["C:\\tsldocs\\sig.sas7bdat", StringTake[bytes, 12] <> FromCharacterCode[{255}] <> StringTake[bytes, {14, -1}], "Text"];
tslImport[Path -> "C:\\tsldocs\\sig.sas7bdat"]
Export["C:\\tsldocs\\pagesize.sas7bdat", StringTake[bytes, 203] <> FromCharacterCode[{127}] <> StringTake[bytes, {205, -1}], "Text"];
tslImport[Path -> "C:\\tsldocs\\pagesize.sas7bdat"]
Export["C:\\tsldocs\\pagetype.sas7bdat", StringTake[bytes, 65552] <> FromCharacterCode[{99}] <> StringTake[bytes, {65554, -1}], "Text"];
tslImport[Path -> "C:\\tsldocs\\pagetype.sas7bdat", MMDataset -> False]
Export["C:\\tsldocs\\pointers.sas7bdat", StringTake[bytes, 65560] <> StringRepeat[FromCharacterCode[{255}], 200] <> StringTake[bytes, {65761, -1}], "Text"];
tslImport[Path -> "C:\\tsldocs\\pointers.sas7bdat"]
KernelTest`SASRecord[]
(* the session goes on *)
Export["C:\\tsldocs\\whole.sas7bdat", bytes, "Text"];
tslDataSetExistsQ[LibDotMember -> "tessel.whole"]
tslImport[Path -> "C:\\tsldocs\\whole.sas7bdat", MMDataset -> False, MaxRows -> 1]
tslExitSAS[];
Uninstall[link];
