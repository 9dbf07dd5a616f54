(* tslExport's refusals, each before SAS is asked to make anything: no session; reduced arguments
   that are not {m, ds}; metadata that is not a list, is empty or is refused; observations that are
   not a list or none; file types it cannot write (.csv in any case, ".jmp" without a base name);
   data set names of 33 characters and reserved ones, for a lib.member and for a file; Encrypted
   without a read password; the password dialog, the File Save As dialog and the overwrite
   question declined. KernelTest`SASRecord[] shows that no task 200 or 400 was sent, and the file
   that was not overwritten still holds its rows. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
KernelTest`DialogAnswers[{"113 encrypted=1", "cancel", "112 write=Wr2", "cancel", "109 answer=no", "cancel"}]
link = Install["tessel"]
v = {{"Name" -> "x", "Type" -> "Numeric"}, {"Name" -> "s", "Type" -> "Character", "Width" -> 4}};
obs = {{1, "a"}, {2, "b"}};
tslExport[{{"LibDotMember" -> "work.a", "Variables" -> v}, obs}]
tslStartSAS[Path -> KernelTest`SASExe];
KernelTest`SASRecord[];
(* the reduced argument and its two parts *)
Function[{xds}, tslExport[xds]] /@ {{1, 2, 3}, {{"LibDotMember" -> "work.a", "Variables" -> v}}, {"m", obs}, {{}, obs}, {{"LibDotMember" -> 5}, obs}, {{"LibDotMember" -> "work.a", "Variables" -> v}, "rows"}, {{"LibDotMember" -> "work.a", "Variables" -> v}, {}}}
(* metadata without Variables: the first observation is refused *)
tslExport[{{"LibDotMember" -> "work.a"}, obs}]
(* file types *)
Function[{p}, tslExport[{{"Path" -> p, "Variables" -> v}, obs}]] /@ {"C:\\tsldocs\\a.csv", "C:\\tsldocs\\a.CSV", ".jmp", "C:\\tsldocs\\a.xpt"}
(* names: 33 characters and _data_, as a member and as a file's base name *)
Function[{t}, tslExport[{{t, "Variables" -> v}, obs}]] /@ {"LibDotMember" -> "work.abcdefghijklmnopqrstuvwxyz0123456", "LibDotMember" -> "work._DATA_(label='x')", "Path" -> "C:\\tsldocs\\abcdefghijklmnopqrstuvwxyz0123456.sas7bdat", "Path" -> "C:\\tsldocs\\_data_", "LibDotMember" -> "work.a;run"}
(* Encrypted without a read password, for a lib.member and for a file; the password dialogs cancelled *)
tslExport[{{"LibDotMember" -> "work.a", "Encrypted" -> True, "Variables" -> v}, obs}]
tslExport[{{"LibDotMember" -> "work.a", "Protected" -> True, "Variables" -> v}, obs}]
tslExport[{{"Path" -> "C:\\tsldocs\\b.sas7bdat", "Protected" -> True, "Encrypted" -> True, "Variables" -> v}, obs}]
tslExport[{{"Path" -> "C:\\tsldocs\\b.sas7bdat", "Protected" -> True, "Variables" -> v}, obs}]
(* an existing file, the overwrite declined; the File Save As dialog cancelled *)
tslSubmit[Code -> "libname docs 'C:\\tsldocs'; data docs.old; x = 7; s = 'old'; run;", SASResults -> {"None"}]
tslExport[{{"Path" -> "C:\\tsldocs\\old.sas7bdat", "Variables" -> v}, obs}]
tslExport[{{"Variables" -> v}, obs}]
KernelTest`SASRecord[]
tslImport[LibDotMember -> "docs.old", MMDataset -> False]
tslExitSAS[];
Uninstall[link];
