(* needs: realdata *)
(* tslImport of real SAS data sets through the link program and the SAS stand-in, and the ways an
   import names its data set. Files copied from the real files into the Documents folder: dates and
   datetimes as DateObject with their formatted texts (Interpretation), a data set label, the list
   shape (MMDataset -> False), numbered rows and MaxRows. Then a library on the real files' folder:
   LibDotMember, the member chosen in the Choose LibMember dialog, the File Open dialog chosen and
   cancelled; a missing file, a .csv and a path without extension; LibDotMember beats Path and
   Libname beats both. The library functions around it: the WORK listing, tslDataSetExistsQ's three
   answers, tslAssignLibname given its options and through its dialog.
   An answer {table information, data} is shown in parts: its length, the names of the table
   information's rules and the first of them (how the data set was named, Nobs, Nvars, a label),
   the variables one per line (or, for a data set shown before, whether they are the same), then
   the data: the rows one per line (a row of the dates table: its values one per line), or the
   Dataset's head, length and MaxItems, its row numbers, and its rows compared with the list's. *)
Needs["Tessel`"]
KernelTest`SetEnvironment["TESSEL_SAS_CLOCK", "2026-03-07T10:04"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
KernelTest`DialogAnswers[{"106 pick=2", "104 path=C:\\tsldocs\\label.sas7bdat", "cancel", "106 member=datetime", "119 libref=docs path=C:\\tsldocs", "cancel"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
KernelTest`SASRecord[];
haven = FileNameJoin[{KernelTest`RealData, "sas7bdat", "haven"}];
CopyFile[FileNameJoin[{haven, "datetime.sas7bdat"}], "C:\\tsldocs\\datetime.sas7bdat"]
CopyFile[FileNameJoin[{KernelTest`RealData, "sas7bdat", "pyreadstat", "basic", "test_file_label_win.sas7bdat"}], "C:\\tsldocs\\label.sas7bdat"]
(* Dates, datetimes and times with their formats; the same rows as a plain list and numbered *)
dt = tslImport[Path -> "C:\\tsldocs\\datetime.sas7bdat"];
dtList = tslImport[Path -> "C:\\tsldocs\\datetime.sas7bdat", MMDataset -> False];
{Length[dtList], Keys[Part[dtList, 1]], Part[dtList, 1, 1], Part[dtList, 1, 2], Part[dtList, 1, 3]}
Scan[Print, Part[dtList, 1, -1, 2]]
Length[Part[dtList, 2]]
Scan[Print, Part[dtList, 2, 1]]
Scan[Print, Part[dtList, 2, 2]]
Scan[Print, Part[dtList, 2, 3]]
Scan[Print, Part[dtList, 2, 4]]
SameQ[Part[dt, 1], Part[dtList, 1]]
{Length[dt], Head[Part[dt, 2]], Length[Part[dt, 2]], Keys[Part[dt, 2, 1]]}
Keys[Values[Part[dt, 2, 1]]]
SameQ[Values[Values[Part[dt, 2, 1]]], Part[dtList, 2]]
r = tslImport[Path -> "C:\\tsldocs\\label.sas7bdat", NumberRows -> False, MaxRows -> 2];
{Length[r], Keys[Part[r, 1]], Part[r, 1, 1], Part[r, 1, 2], Part[r, 1, 3], Part[r, 1, 4]}
Scan[Print, Part[r, 1, -1, 2]]
{Head[Part[r, 2]], Length[Part[r, 2]], Part[r, 2, 2]}
Scan[Print, Part[r, 2, 1]]
label = r;
r = tslImport[Path -> "C:\\tsldocs\\label.sas7bdat", MaxRows -> 0];
{Length[r], SameQ[Part[r, 1], Part[label, 1]], Head[Part[r, 2]], Length[Part[r, 2]]}
Scan[Print, Part[r, 2, 1]]
KernelTest`SASRecord[]
(* A library on the real files' folder *)
tslAssignLibname[Libname -> "real", Path -> haven]
hadley = tslImport[LibDotMember -> "real.hadley", MMDataset -> False];
{Length[hadley], Keys[Part[hadley, 1]], Part[hadley, 1, 1], Part[hadley, 1, 2], Part[hadley, 1, 3]}
Scan[Print, Part[hadley, 1, -1, 2]]
Scan[Print, Part[hadley, 2]]
r = tslImport[Libname -> "real", MMDataset -> False];
{Length[r], Keys[Part[r, 1]], Part[r, 1, 1], Part[r, 1, 2], Part[r, 1, 3]}
{SameQ[Part[r, 1, -1], Part[hadley, 1, -1]], SameQ[Part[r, 2], Part[hadley, 2]]}
KernelTest`SASRecord[]
(* The File Open dialog: a file chosen, then cancelled *)
r = tslImport[MMDataset -> False];
{Length[r], Keys[Part[r, 1]], Part[r, 1, 1], SameQ[Part[r, 1], Part[label, 1]]}
Part[r, 2]
tslImport[]
(* Paths the import refuses *)
tslImport[Path -> "C:\\tsldocs\\none.sas7bdat"]
Export["C:\\tsldocs\\table.csv", "a,b\n1,2\n", "Text"];
tslImport[Path -> "C:\\tsldocs\\table.csv"]
Export["C:\\tsldocs\\noext", "x", "Text"];
tslImport[Path -> "C:\\tsldocs\\noext"]
KernelTest`SASRecord[]
(* LibDotMember beats Path; Libname beats both *)
r = tslImport[LibDotMember -> "real.hadley", Path -> "C:\\tsldocs\\label.sas7bdat", MaxRows -> 1, NumberRows -> False];
{Length[r], Keys[Part[r, 1]], Part[r, 1, 1], Part[r, 1, 2], Part[r, 1, 3]}
SameQ[Part[r, 1, -1], Part[hadley, 1, -1]]
{Head[Part[r, 2]], Length[Part[r, 2]], Part[r, 2, 2]}
Scan[Print, Part[r, 2, 1]]
r = tslImport[Libname -> "real", LibDotMember -> "real.hadley", Path -> "C:\\tsldocs\\label.sas7bdat", MMDataset -> False];
{Length[r], Keys[Part[r, 1]], Part[r, 1, 1], Part[r, 1, 2], Part[r, 1, 3]}
{SameQ[Part[r, 1, -1], Part[dtList, 1, -1]], SameQ[Part[r, 2], Part[dtList, 2]]}
KernelTest`SASRecord[]
(* The library functions around the import *)
tslSubmit[Code -> "data small; x = 1; run; proc format library=work; value yn 1='yes' 0='no'; run;", SASResults -> {"None"}];
(* the listing's sizes and times change from run to run: the table information, names and types *)
members = tslListMembers[];
{Length[members], Keys[Part[members, 1]], Part[members, 1, 1], Part[members, 1, 2], Part[members, 1, 3], Length[Part[members, 2]]}
Scan[Print, Part[members, 1, -1, 2]]
{Part[members, 2, 1, 2], Part[members, 2, 1, 3], Part[members, 2, 2, 2], Part[members, 2, 2, 3], Part[members, 2, 3, 2], Part[members, 2, 3, 3]}
members = tslListMembers[MemType -> {"DATA"}];
{Length[Part[members, 2]], Part[members, 2, 1, 2], Part[members, 2, 2, 2]}
members = tslListMembers[Libname -> "real", MemType -> {"DATA"}];
{Part[members, 2, 1, 2], Part[members, 2, 2, 2], Part[members, 2, 3, 2], Part[members, 2, 3, 4]}
{tslDataSetExistsQ[LibDotMember -> "real.hadley"], tslDataSetExistsQ[LibDotMember -> "REAL.Hadley"], tslDataSetExistsQ[LibDotMember -> "real.nothing"], tslDataSetExistsQ[LibDotMember -> "nolib.hadley"]}
{tslDataSetExistsQ[Path -> "C:\\tsldocs\\label.sas7bdat"], tslDataSetExistsQ[Path -> "C:\\tsldocs\\none.sas7bdat"]}
tslDataSetExistsQ[LibDotMember -> "real.not a name"]
tslDataSetExistsQ[]
tslDataSetExistsQ[LibDotMember -> "real.hadley", Path -> "C:\\tsldocs\\none.sas7bdat"]
tslAssignLibname[Libname -> "work", Path -> "C:\\tsldocs"]
tslAssignLibname[Libname -> "nofolder", Path -> "C:\\tsldocs\\no such folder"]
tslAssignLibname[]
r = tslImport[LibDotMember -> "docs.label", MMDataset -> False];
{Length[r], Keys[Part[r, 1]], Part[r, 1, 1], Part[r, 1, 2], Part[r, 1, 3], Part[r, 1, 4]}
SameQ[Part[r, 1, -1], Part[label, 1, -1]]
Part[r, 2]
tslAssignLibname[]
KernelTest`SASRecord[]
tslExitSAS[];
Uninstall[link];
