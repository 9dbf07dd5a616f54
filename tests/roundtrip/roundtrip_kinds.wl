(* Every value kind the observation writer takes, through tslExport and back through tslImport:
   numbers (integer, real, Interpretation[s, v]), Missing[] and Missing["NotAvailable"], the bullet
   Interpretation, absolute times (integer and real), DateObject with 3, 4, 5 and 6 components and
   with one number, and an imported Interpretation["02JAN2020", DateObject[...]] given back; in
   date, datetime and time columns and plain ones. The first import shows what was stored; a list,
   a Dataset of rows and a numbered Dataset, to a lib.member, a file and a JMP table, import back
   the same. Then import answers are given back to tslExport as they stand, only their Path or
   LibDotMember replaced by the new target, and import back equal. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\rtdocs"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
v = {{"Name" -> "n", "Type" -> "Numeric", "Label" -> "A number", "Fmt" -> "8.2", "InFmt" -> "8.2"}, {"Name" -> "s", "Type" -> "Character", "Width" -> 7, "Label" -> "Some text", "Fmt" -> "$7."}, {"Name" -> "d", "Type" -> "Numeric", "Label" -> "A day", "Fmt" -> "DATE9.", "InFmt" -> "DATE9."}, {"Name" -> "t", "Type" -> "Numeric", "Fmt" -> "DATETIME20.", "InFmt" -> "DATETIME20."}, {"Name" -> "tm", "Type" -> "Numeric", "Fmt" -> "TIME8."}, {"Name" -> "b", "Type" -> "Numeric"}};
bullet = Interpretation[Symbol[FromCharacterCode[8226]], Missing[]];
rows = {{Interpretation["1.50", 1.5], "a", DateObject[{2020, 1, 2}, "Day", "Gregorian", 0.], DateObject[{2020, 1, 2, 3}, "Hour", "Gregorian", 0.], 3600, 7}, {Missing[], "bb cc", DateObject[3786912000.], DateObject[{2020, 1, 2, 3, 4}, "Minute", "Gregorian", 0.], Interpretation["1:00:01", 3601.], -2.5}, {Missing["NotAvailable"], "", 3786912000, DateObject[{2020, 1, 2, 3, 4, 5.}, "Instant", "Gregorian", 0.], 59., Missing[]}, {bullet, "x y z", Interpretation["02JAN2020", DateObject[3786912000.]], 3786923045, bullet, bullet}, {-7, "seven", DateObject[{1959, 12, 31}, "Day", "Gregorian", 0.], 3786923045.25, Missing["NotAvailable"], 1.*^100}};
rowsAsDs = Dataset[Function[{r}, <|"n" -> Part[r, 1], "s" -> Part[r, 2], "d" -> Part[r, 3], "t" -> Part[r, 4], "tm" -> Part[r, 5], "b" -> Part[r, 6]|>] /@ rows];
numbered = Dataset[<|1 -> <|"n" -> Part[rows, 1, 1], "s" -> Part[rows, 1, 2], "d" -> Part[rows, 1, 3], "t" -> Part[rows, 1, 4], "tm" -> Part[rows, 1, 5], "b" -> Part[rows, 1, 6]|>, 2 -> <|"n" -> Part[rows, 2, 1], "s" -> Part[rows, 2, 2], "d" -> Part[rows, 2, 3], "t" -> Part[rows, 2, 4], "tm" -> Part[rows, 2, 5], "b" -> Part[rows, 2, 6]|>, 3 -> <|"n" -> Part[rows, 3, 1], "s" -> Part[rows, 3, 2], "d" -> Part[rows, 3, 3], "t" -> Part[rows, 3, 4], "tm" -> Part[rows, 3, 5], "b" -> Part[rows, 3, 6]|>, 4 -> <|"n" -> Part[rows, 4, 1], "s" -> Part[rows, 4, 2], "d" -> Part[rows, 4, 3], "t" -> Part[rows, 4, 4], "tm" -> Part[rows, 4, 5], "b" -> Part[rows, 4, 6]|>, 5 -> <|"n" -> Part[rows, 5, 1], "s" -> Part[rows, 5, 2], "d" -> Part[rows, 5, 3], "t" -> Part[rows, 5, 4], "tm" -> Part[rows, 5, 5], "b" -> Part[rows, 5, 6]|>|>];
(* the list to a lib.member: what was stored, column by column and row by row *)
tslExport[{{"LibDotMember" -> "work.allkinds", "Label" -> "All kinds", "Variables" -> v}, rows}]
a = tslImport[LibDotMember -> "work.allkinds", MMDataset -> False];
First[a]
Scan[Print, Part[a, 2]]
(* the same values as a Dataset to a file, as a numbered Dataset to a JMP table *)
tslExport[{{"Path" -> "C:\\rtdocs\\kinds.sas7bdat", "Label" -> "All kinds", "Variables" -> v}, rowsAsDs}]
tslExport[{{"Path" -> "C:\\rtdocs\\kinds.jmp", "Variables" -> v}, numbered}]
f = tslImport[Path -> "C:\\rtdocs\\kinds.sas7bdat", MMDataset -> False];
j = tslImport[Path -> "C:\\rtdocs\\kinds.jmp", MMDataset -> False];
Function[{r}, {SameQ[Lookup[First[r], "Variables"], Lookup[First[a], "Variables"]], SameQ[Part[r, 2], Part[a, 2]]}] /@ {f, j}
Lookup[First[f], "Label"]
(* import answers given back as they stand: only the target rule is replaced *)
retarget[info_, key_, target_] := Function[{r}, If[SameQ[Part[r, 1], key], target, r]] /@ info
tslExport[{retarget[First[a], "LibDotMember", "LibDotMember" -> "work.again"], Part[a, 2]}]
tslExport[{retarget[First[f], "Path", "Path" -> "C:\\rtdocs\\again.sas7bdat"], Part[f, 2]}]
ad = tslImport[LibDotMember -> "work.allkinds", MMDataset -> True];
an = tslImport[LibDotMember -> "work.allkinds", MMDataset -> True, NumberRows -> True];
Head[Part[an, 2]]
tslExport[{retarget[First[ad], "LibDotMember", "LibDotMember" -> "work.fromds"], Part[ad, 2]}]
tslExport[{retarget[First[an], "LibDotMember", "LibDotMember" -> "work.fromnum"], Part[an, 2]}]
tslExport[{retarget[First[an], "LibDotMember", "Path" -> "C:\\rtdocs\\numjmp.jmp"], Part[an, 2]}]
tslExport[{retarget[First[j], "Path", "Path" -> "C:\\rtdocs\\again.jmp"], Part[j, 2]}]
back = {tslImport[LibDotMember -> "work.again", MMDataset -> False], tslImport[Path -> "C:\\rtdocs\\again.sas7bdat", MMDataset -> False], tslImport[LibDotMember -> "work.fromds", MMDataset -> False], tslImport[LibDotMember -> "work.fromnum", MMDataset -> False], tslImport[Path -> "C:\\rtdocs\\numjmp.jmp", MMDataset -> False], tslImport[Path -> "C:\\rtdocs\\again.jmp", MMDataset -> False]};
Function[{r}, {SameQ[Lookup[First[r], "Variables"], Lookup[First[a], "Variables"]], SameQ[Part[r, 2], Part[a, 2]], Lookup[First[r], "Label"]}] /@ back
tslExitSAS[];
Uninstall[link];
