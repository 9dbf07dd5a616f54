(* tslExport's main paths, each imported back with tslImport: a list, a Dataset of rows and a
   numbered Dataset, to a lib.member, to a SAS data set file (with and without its extension) and
   to a JMP table (.jmp, .JMP, .Jmp); names, types, widths, labels, formats, informats, the data set
   label, dates, datetimes and missing values survive each way, and every import gives the same
   rows. LibDotMember beats Path with a warning; Protected for a JMP table warns and asks nothing;
   a base name of 32 characters is taken. A data set with read, write and alter passwords and
   encryption is written, and afterwards no password is in the exchange file, the logs or the
   listings, or anywhere in the program's folder. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
KernelTest`DialogAnswers[{"112 read=Rpw1x write=Wpw2x alter=Apw3x", "113 read=Rpw1x encrypted=1", "111 read=Rpw1x"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
KernelTest`SASRecord[];
v = {{"Name" -> "x", "Type" -> "Numeric", "Label" -> "The x", "Fmt" -> "8.2"}, {"Name" -> "s", "Type" -> "Character", "Width" -> 6, "Label" -> "Text"}, {"Name" -> "d", "Type" -> "Numeric", "Fmt" -> "DATE9.", "InFmt" -> "DATE9."}, {"Name" -> "t", "Type" -> "Numeric", "Fmt" -> "DATETIME20."}};
rows = {{1.5, "a", DateObject[{2020, 1, 2}, "Day", "Gregorian", 0.], DateObject[{2020, 1, 2, 3, 4, 5.}, "Instant", "Gregorian", 0.]}, {Missing[], "bb cc", DateObject[{1960, 1, 1}, "Day", "Gregorian", 0.], Missing[]}, {-2., "", DateObject[{1959, 12, 31}, "Day", "Gregorian", 0.], DateObject[{1960, 1, 1, 0, 0, 0.}, "Instant", "Gregorian", 0.]}};
ds = Dataset[{<|"x" -> 1.5, "s" -> "a", "d" -> DateObject[{2020, 1, 2}, "Day", "Gregorian", 0.], "t" -> DateObject[{2020, 1, 2, 3, 4, 5.}, "Instant", "Gregorian", 0.]|>, <|"x" -> Missing[], "s" -> "bb cc", "d" -> DateObject[{1960, 1, 1}, "Day", "Gregorian", 0.], "t" -> Missing[]|>, <|"x" -> -2., "s" -> "", "d" -> DateObject[{1959, 12, 31}, "Day", "Gregorian", 0.], "t" -> DateObject[{1960, 1, 1, 0, 0, 0.}, "Instant", "Gregorian", 0.]|>}];
numbered = Dataset[<|1 -> <|"x" -> 1.5, "s" -> "a", "d" -> DateObject[{2020, 1, 2}, "Day", "Gregorian", 0.], "t" -> DateObject[{2020, 1, 2, 3, 4, 5.}, "Instant", "Gregorian", 0.]|>, 2 -> <|"x" -> Missing[], "s" -> "bb cc", "d" -> DateObject[{1960, 1, 1}, "Day", "Gregorian", 0.], "t" -> Missing[]|>, 3 -> <|"x" -> -2., "s" -> "", "d" -> DateObject[{1959, 12, 31}, "Day", "Gregorian", 0.], "t" -> DateObject[{1960, 1, 1, 0, 0, 0.}, "Instant", "Gregorian", 0.]|>|>];
(* a list to a lib.member, with a data set label; imported back whole *)
tslExport[{{"LibDotMember" -> "work.lst", "Label" -> "Round trip", "Variables" -> v}, rows}]
a = tslImport[LibDotMember -> "work.lst", MMDataset -> False]
(* the Datasets, to a file with and without its extension; LibDotMember beats Path *)
tslExport[{{"Path" -> "C:\\tsldocs\\fromds.sas7bdat", "Label" -> "Round trip", "Variables" -> v}, ds}]
tslExport[{{"Path" -> "C:\\tsldocs\\numbered", "Label" -> "Round trip", "Variables" -> v}, numbered}]
tslExport[{{"Path" -> "C:\\tsldocs\\ignored.sas7bdat", "LibDotMember" -> "work.won", "Label" -> "Round trip", "Variables" -> v}, rows}]
FileNames["*", "C:\\tsldocs"]
b = tslImport[Path -> "C:\\tsldocs\\fromds.sas7bdat", MMDataset -> False];
c = tslImport[Path -> "C:\\tsldocs\\numbered.sas7bdat", MMDataset -> False];
w = tslImport[LibDotMember -> "work.won", MMDataset -> False];
(* JMP tables, the extension in three cases; Protected is ignored for them *)
Function[{p}, tslExport[{{"Path" -> p, "Variables" -> v}, rows}]] /@ {"C:\\tsldocs\\t1.jmp", "C:\\tsldocs\\t2.JMP", "C:\\tsldocs\\t3.Jmp"}
tslExport[{{"Path" -> "C:\\tsldocs\\t4.jmp", "Protected" -> True, "Variables" -> v}, ds}]
j = Function[{p}, tslImport[Path -> p, MMDataset -> False]] /@ {"C:\\tsldocs\\t1.jmp", "C:\\tsldocs\\t2.JMP", "C:\\tsldocs\\t3.Jmp", "C:\\tsldocs\\t4.jmp"};
(* every import has the columns of the first and its rows *)
Function[{r}, {SameQ[Lookup[First[r], "Variables"], Lookup[First[a], "Variables"]], SameQ[Part[r, 2], Part[a, 2]]}] /@ {b, c, w, Part[j, 1], Part[j, 2], Part[j, 3], Part[j, 4]}
Function[{r}, Lookup[First[r], "Label"]] /@ {b, c, w}
(* a name of 32 characters is a member *)
tslExport[{{"Path" -> "C:\\tsldocs\\abcdefghijklmnopqrstuvwxyz012345.sas7bdat", "Variables" -> v}, rows}]
(* passwords: Protected (read, write, alter), then Encrypted with a read password *)
tslExport[{{"LibDotMember" -> "work.prot", "Protected" -> True, "Variables" -> v}, rows}]
tslExport[{{"Path" -> "C:\\tsldocs\\enc.sas7bdat", "Encrypted" -> True, "Variables" -> v}, rows}]
p = tslImport[LibDotMember -> "work.prot", Protected -> True, MMDataset -> False];
{Lookup[First[p], "Protected"], SameQ[Part[p, 2], Part[a, 2]]}
KernelTest`FilesContaining[FileNameJoin[{$UserDocumentsDirectory, "Tessel"}], "Rpw1x"]
KernelTest`FilesContaining[FileNameJoin[{$UserDocumentsDirectory, "Tessel"}], "Wpw2x"]
KernelTest`FilesContaining[FileNameJoin[{$UserDocumentsDirectory, "Tessel"}], "Apw3x"]
temp = FileNameJoin[{$UserDocumentsDirectory, "Tessel", "temp"}];
{FileNames["tessel.*", temp], Length[FileNames["tessel_data_*.blob", temp]]}
KernelTest`SASRecord[]
tslExitSAS[];
Uninstall[link];
