(* needs: realdata *)
(* User formats and JMP tables through tslImport, on a real data set whose variables name user
   formats (WORKSHOP., $GENDER.) that SAS keeps in a catalog beside it; PROC FORMAT LIBRARY= makes
   those formats, and one more in a second library. Without FormatLibs the values carry no user
   format's text; with one library the import runs task 103 before the import, with two 103 then
   104 (the second program ending with the FMTSEARCH statement) behind a progress window, which
   closes just after the answer (a pause lets its log line land in one place); with three, 103,
   104, 104, and the first library in the list that holds a format gives its text. Character values
   arrive as stored: the reader takes the text, not its formatted form. Then PROC EXPORT DBMS=JMP
   writes "my table.jmp", which tslImport brings back through PROC IMPORT as WORK.my_table; the
   options a JMP table ignores give their message before the data. Last, a format library whose
   libref is not assigned fails in its task 104, and the session goes on. *)
Needs["Tessel`"]
KernelTest`SetEnvironment["TESSEL_SAS_CLOCK", "2026-03-07T10:04"]
(* each call makes its folder: the second format library, then the Documents folder above it *)
KernelTest`SetDocumentsFolder["C:\\tsldocs\\second"]
KernelTest`SetDocumentsFolder["C:\\tsldocs\\third"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
KernelTest`DialogAnswers[{"100"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
KernelTest`SASRecord[];
CopyFile[FileNameJoin[{KernelTest`RealData, "sas7bdat", "haven", "hadley.sas7bdat"}], "C:\\tsldocs\\hadley.sas7bdat"]
tslSubmit[Code -> "libname mylib \"C:\\tsldocs\"; libname second \"C:\\tsldocs\\second\"; libname third \"C:\\tsldocs\\third\";\nproc format library=mylib; value workshop 1 = 'R' 2 = 'SAS'; value $gender 'f' = 'Female' 'm' = 'Male'; run;\nproc format library=second; value score 1 = 'poor' 2 - 4 = 'fair' 5 = 'good'; run;\nproc format library=third; value score 1 = 'one' 2 = 'two' 3 = 'three' 4 = 'four' 5 = 'five'; run;\ndata mylib.survey; set mylib.hadley; format q1 score.; run;", SASResults -> {"SASLog"}]
FileNames["*.sas7bcat", "C:\\tsldocs"]
FileNames["*.sas7bcat", "C:\\tsldocs\\second"]
KernelTest`SASRecord[]
(* without FormatLibs the user formats are not searched *)
tslImport[LibDotMember -> "mylib.hadley", MMDataset -> False, MaxRows -> 3]
tslImport[LibDotMember -> "mylib.hadley", FormatLibs -> {"mylib.formats"}, MMDataset -> False]
KernelTest`SASRecord[]
tslImport[LibDotMember -> "mylib.survey", FormatLibs -> {"mylib.formats", "second.formats"}, MMDataset -> False]
KernelTest`Pause[1]
KernelTest`SASRecord[]
tslImport[LibDotMember -> "mylib.survey", FormatLibs -> {"mylib.formats", "second.formats"}, ApplyFormatToType -> {"None"}, MMDataset -> False]
KernelTest`Pause[1]
(* three libraries, two holding SCORE.: tasks 103, 104, 104, and the search order decides *)
tslImport[LibDotMember -> "mylib.survey", FormatLibs -> {"mylib.formats", "third.formats", "second.formats"}, MMDataset -> False, MaxRows -> 2]
KernelTest`Pause[1]
KernelTest`SASRecord[]
(* A JMP table written by PROC EXPORT, imported by path *)
tslSubmit[Code -> "proc export data=mylib.hadley dbms=jmp outfile=\"C:\\tsldocs\\my table.jmp\" replace; run;", SASResults -> {"None"}];
FileNames["*.jmp", "C:\\tsldocs"]
tslImport[Path -> "C:\\tsldocs\\my table.jmp", NumberRows -> False]
KernelTest`SASRecord[]
tslImport[Path -> "C:\\tsldocs\\my table.jmp", Protected -> False, MMDataset -> False, MaxRows -> 2]
tslDataSetExistsQ[LibDotMember -> "work.my_table"]
KernelTest`SASRecord[]
tslImport[LibDotMember -> "mylib.survey", FormatLibs -> {"mylib.formats", "nolib.formats"}, MMDataset -> False]
KernelTest`Pause[1]
KernelTest`SASRecord[]
tslDataSetExistsQ[LibDotMember -> "mylib.survey"]
tslExitSAS[];
Uninstall[link];
