(* needs: realdata *)
(* User formats and JMP tables through tslImport, on a real data set whose variables name user
   formats (WORKSHOP., $GENDER.) that SAS keeps in a catalog beside it; PROC FORMAT LIBRARY= makes
   those formats, and one more in a second library (the data set naming SCORE. is made under
   NOFMTERR, since no library searched then holds it). Without FormatLibs the values carry no user
   format's text; with one library the import runs task 103 before the import, with two 103 then
   104 (the second program ending with the FMTSEARCH statement) behind a progress window, which
   closes just after the answer (WaitForDialogs waits for it to end, so that its log line lands in
   one place); with three, 103, 104, 104, and the first library in the list that holds a format
   gives its text. Character values arrive as stored: the reader takes the text, not its formatted
   form. Then PROC EXPORT DBMS=JMP writes "my table.jmp", which tslImport brings back through PROC
   IMPORT as WORK.my_table; the options a JMP table ignores give their message before the data.
   Last, a format library whose libref is not assigned fails in its task 104, and the session goes
   on.
   The submitted program's log is shown one line per line (with the counts of its lines, CR LF and
   LF: the same three when every line ends with CR LF). An import answer {table information, data}
   is shown in parts: its length, the names of the table information's rules and the first three
   (the data set, Nobs, Nvars), the variables one per line (or, for the same table shown before,
   whether they are the same), then the rows one per line, or the Dataset's head and length and
   its rows one per line. *)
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
r = tslSubmit[Code -> "libname mylib \"C:\\tsldocs\"; libname second \"C:\\tsldocs\\second\"; libname third \"C:\\tsldocs\\third\";\nproc format library=mylib; value workshop 1 = 'R' 2 = 'SAS'; value $gender 'f' = 'Female' 'm' = 'Male'; run;\nproc format library=second; value score 1 = 'poor' 2 - 4 = 'fair' 5 = 'good'; run;\nproc format library=third; value score 1 = 'one' 2 = 'two' 3 = 'three' 4 = 'four' 5 = 'five'; run;\noptions nofmterr;\ndata mylib.survey; set mylib.hadley; format q1 score.; run;\noptions fmterr;", SASResults -> {"SASLog"}];
{Head[r], Length[Part[r, 1]]}
t = Part[r, 1, 1, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
FileNames["*.sas7bcat", "C:\\tsldocs"]
FileNames["*.sas7bcat", "C:\\tsldocs\\second"]
KernelTest`SASRecord[]
(* without FormatLibs the user formats are not searched; MaxRows does not cut a list *)
plain = tslImport[LibDotMember -> "mylib.hadley", MMDataset -> False, MaxRows -> 3];
{Length[plain], Keys[Part[plain, 1]], Part[plain, 1, 1], Part[plain, 1, 2], Part[plain, 1, 3]}
Scan[Print, Part[plain, 1, -1, 2]]
Scan[Print, Part[plain, 2]]
formatted = tslImport[LibDotMember -> "mylib.hadley", FormatLibs -> {"mylib.formats"}, MMDataset -> False];
{Length[formatted], SameQ[Part[formatted, 1], Part[plain, 1]]}
Scan[Print, Part[formatted, 2]]
KernelTest`SASRecord[]
survey = tslImport[LibDotMember -> "mylib.survey", FormatLibs -> {"mylib.formats", "second.formats"}, MMDataset -> False];
KernelTest`WaitForDialogs[20]
{Length[survey], Keys[Part[survey, 1]], Part[survey, 1, 1], Part[survey, 1, 2], Part[survey, 1, 3]}
Scan[Print, Part[survey, 1, -1, 2]]
Scan[Print, Part[survey, 2]]
KernelTest`SASRecord[]
r = tslImport[LibDotMember -> "mylib.survey", FormatLibs -> {"mylib.formats", "second.formats"}, ApplyFormatToType -> {"None"}, MMDataset -> False];
KernelTest`WaitForDialogs[20]
{Length[r], SameQ[Part[r, 1], Part[survey, 1]]}
Scan[Print, Part[r, 2]]
(* three libraries, two holding SCORE.: tasks 103, 104, 104, and the search order decides *)
r = tslImport[LibDotMember -> "mylib.survey", FormatLibs -> {"mylib.formats", "third.formats", "second.formats"}, MMDataset -> False, MaxRows -> 2];
KernelTest`WaitForDialogs[20]
{Length[r], SameQ[Part[r, 1], Part[survey, 1]]}
Scan[Print, Part[r, 2]]
KernelTest`SASRecord[]
(* A JMP table written by PROC EXPORT, imported by path *)
tslSubmit[Code -> "proc export data=mylib.hadley dbms=jmp outfile=\"C:\\tsldocs\\my table.jmp\" replace; run;", SASResults -> {"None"}];
FileNames["*.jmp", "C:\\tsldocs"]
jmp = tslImport[Path -> "C:\\tsldocs\\my table.jmp", NumberRows -> False];
{Length[jmp], Keys[Part[jmp, 1]], Part[jmp, 1, 1], Part[jmp, 1, 2], Part[jmp, 1, 3]}
SameQ[Part[jmp, 1, -1], Part[plain, 1, -1]]
{Head[Part[jmp, 2]], Length[Part[jmp, 2]]}
Scan[Print, Part[jmp, 2, 1]]
KernelTest`SASRecord[]
r = tslImport[Path -> "C:\\tsldocs\\my table.jmp", Protected -> False, MMDataset -> False, MaxRows -> 2];
{Length[r], SameQ[Part[r, 1], Part[jmp, 1]], SameQ[Part[r, 2], Part[formatted, 2]]}
tslDataSetExistsQ[LibDotMember -> "work.my_table"]
KernelTest`SASRecord[]
tslImport[LibDotMember -> "mylib.survey", FormatLibs -> {"mylib.formats", "nolib.formats"}, MMDataset -> False]
KernelTest`WaitForDialogs[20]
KernelTest`SASRecord[]
tslDataSetExistsQ[LibDotMember -> "mylib.survey"]
tslExitSAS[];
Uninstall[link];
