(* needs: realdata *)
(* tslImport of real SAS data sets through the link program and the SAS stand-in, and the ways an
   import names its data set. Files copied from the real files into the Documents folder: dates and
   datetimes as DateObject with their formatted texts (Interpretation), a data set label, the list
   shape (MMDataset -> False), numbered rows and MaxRows. Then a library on the real files' folder:
   LibDotMember, the member chosen in the Choose LibMember dialog, the File Open dialog chosen and
   cancelled; a missing file, a .csv and a path without extension; LibDotMember beats Path and
   Libname beats both. The library functions around it: the WORK listing, tslDataSetExistsQ's three
   answers, tslAssignLibname given its options and through its dialog. *)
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
tslImport[Path -> "C:\\tsldocs\\datetime.sas7bdat"]
tslImport[Path -> "C:\\tsldocs\\datetime.sas7bdat", MMDataset -> False]
tslImport[Path -> "C:\\tsldocs\\label.sas7bdat", NumberRows -> False, MaxRows -> 2]
tslImport[Path -> "C:\\tsldocs\\label.sas7bdat", MaxRows -> 0]
KernelTest`SASRecord[]
(* A library on the real files' folder *)
tslAssignLibname[Libname -> "real", Path -> haven]
tslImport[LibDotMember -> "real.hadley", MMDataset -> False]
tslImport[Libname -> "real", MMDataset -> False]
KernelTest`SASRecord[]
(* The File Open dialog: a file chosen, then cancelled *)
tslImport[MMDataset -> False]
tslImport[]
(* Paths the import refuses *)
tslImport[Path -> "C:\\tsldocs\\none.sas7bdat"]
Export["C:\\tsldocs\\table.csv", "a,b\n1,2\n", "Text"];
tslImport[Path -> "C:\\tsldocs\\table.csv"]
Export["C:\\tsldocs\\noext", "x", "Text"];
tslImport[Path -> "C:\\tsldocs\\noext"]
KernelTest`SASRecord[]
(* LibDotMember beats Path; Libname beats both *)
tslImport[LibDotMember -> "real.hadley", Path -> "C:\\tsldocs\\label.sas7bdat", MaxRows -> 1, NumberRows -> False]
tslImport[Libname -> "real", LibDotMember -> "real.hadley", Path -> "C:\\tsldocs\\label.sas7bdat", MMDataset -> False]
KernelTest`SASRecord[]
(* The library functions around the import *)
tslSubmit[Code -> "data small; x = 1; run; proc format library=work; value yn 1='yes' 0='no'; run;", SASResults -> {"None"}];
(* the listing's sizes and times change from run to run: the table information, names and types *)
members = tslListMembers[];
{Part[members, 1], Length[Part[members, 2]]}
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
tslImport[LibDotMember -> "docs.label", MMDataset -> False]
tslAssignLibname[]
KernelTest`SASRecord[]
tslExitSAS[];
Uninstall[link];
