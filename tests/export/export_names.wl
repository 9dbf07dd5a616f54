(* tslExport to SAS data set files whose base names are no SAS names: 54-cookie, o'brien & co 100%
   (a quote, an & and a %, none of which may reach SAS's macro processor) and one with parentheses
   and passwords, so its name literal is followed by an options clause. Each is written as the
   member tessel.'<base name>'n, keeps its file name and is imported back by Path with the
   columns, rows and label of the same rows exported to a plain lib.member. A base name that no
   member can have (a dot first, 33 bytes) is refused with the export's messages before SAS is
   asked to make anything; one of 32 bytes is written. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
KernelTest`DialogAnswers[{"112 read=Rd1k write=Wr2k alter=Al3k", "111 read=Rd1k"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
v = {{"Name" -> "x", "Type" -> "Numeric", "Label" -> "The x", "Fmt" -> "8.2"}, {"Name" -> "s", "Type" -> "Character", "Width" -> 6}, {"Name" -> "d", "Type" -> "Numeric", "Fmt" -> "DATE9."}};
rows = {{1.5, "a", DateObject[{2020, 1, 2}, "Day", "Gregorian", 0.]}, {Missing[], "bb cc", Missing[]}, {-2., "", DateObject[{1959, 12, 31}, "Day", "Gregorian", 0.]}};
tslExport[{{"LibDotMember" -> "work.plain", "Label" -> "Names", "Variables" -> v}, rows}]
ref = tslImport[LibDotMember -> "work.plain", MMDataset -> False];
KernelTest`SASRecord[];
(* each name: exported with a label, then imported back by its path *)
files = {"C:\\tsldocs\\54-cookie.sas7bdat", "C:\\tsldocs\\o'brien & co 100%.sas7bdat", "C:\\tsldocs\\abcdefghijklmnopqrstuvwxyz-12345.sas7bdat"};
Function[{p}, tslExport[{{"Path" -> p, "Label" -> "Names", "Variables" -> v}, rows}]] /@ files
back = Function[{p}, tslImport[Path -> p, MMDataset -> False]] /@ files;
Function[{r}, {Lookup[First[r], "Path"], Lookup[First[r], "Label"], SameQ[Lookup[First[r], "Variables"], Lookup[First[ref], "Variables"]], SameQ[Part[r, 2], Part[ref, 2]]}] /@ back
KernelTest`SASRecord[]
(* passwords after a name literal: the clause follows the closing 'n *)
tslExport[{{"Path" -> "C:\\tsldocs\\copy (2).sas7bdat", "Protected" -> True, "Variables" -> v}, rows}]
p = tslImport[Path -> "C:\\tsldocs\\copy (2).sas7bdat", Protected -> True, MMDataset -> False];
{Lookup[First[p], "Protected"], SameQ[Part[p, 2], Part[ref, 2]]}
FileNames["*.sas7bdat", "C:\\tsldocs"]
KernelTest`SASRecord[];
(* base names no member can have: refused, and SAS is asked for nothing *)
tslExport[{{"Path" -> "C:\\tsldocs\\.hidden.sas7bdat", "Variables" -> v}, rows}]
tslExport[{{"Path" -> "C:\\tsldocs\\abcdefghijklmnopqrstuvwxyz-123456.sas7bdat", "Variables" -> v}, rows}]
KernelTest`SASRecord[]
FileNames["*.sas7bdat", "C:\\tsldocs"]
tslExitSAS[];
Uninstall[link];
