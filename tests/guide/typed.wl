(* tests/guide/typed.wl -- dialogs answered by lines typed at the kernel's input (the kernel is
   given -typed and reads this script from a pipe, as from a terminal): the line after a call that
   opens a dialog answers it. The typed read password opens a protected data set, a wrong line is
   refused and the dialog stays up, the overwrite question is answered No, a Save As is filled in
   and a library dialog cancelled; the calls after each are answered. The password shows in the
   transcript only by its length, and is in no file left behind. A dialog that no line answers is
   still cancelled when its time is up. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
link = Install["tessel"];
KernelTest`DialogWait[60]
tslPreferences[ShowSplash -> False]
tslStartSAS[Path -> KernelTest`SASExe]
tslSubmit[Code -> "data work.secret(read=Sesame42); x=7; run;", SASResults -> {"None"}]
tslImport[LibDotMember -> "work.secret", Protected -> True, MMDataset -> False]
112 read=Sesame42
111 write=Sesame42
111 read
reed=Sesame42
111 read=Sesame42
v = {{"Name" -> "x", "Type" -> "Numeric"}};
tslExport[{{"Path" -> "C:\\tsldocs\\t.sas7bdat", "Variables" -> v}, {{1}, {2}}}]
tslExport[{{"Path" -> "C:\\tsldocs\\t.sas7bdat", "Variables" -> v}, {{3}}}]
109 result=4
109 result=2
tslImport[Path -> "C:\\tsldocs\\t.sas7bdat", MMDataset -> False]
tslExport[{{"Variables" -> v}, {{5}}}]
108 label="Typed in"
108 path="C:\\tsldocs\\typed.sas7bdat" label="Typed in"
tslImport[Path -> "C:\\tsldocs\\typed.sas7bdat", MMDataset -> False]
tslAssignLibname[]
cancel
tslImport[Libname -> "work", MMDataset -> False]
106 member=nothere
106 pick=1 read=Sesame42
tslDataSetExistsQ[LibDotMember -> "work.secret"]
KernelTest`FilesContaining[FileNameJoin[{$UserDocumentsDirectory, "Tessel"}], "sesame42"]
KernelTest`FilesContaining["C:\\tsldocs", "sesame42"]
(* the last input: no line follows, so the dialog it opens is cancelled when its time is up *)
KernelTest`DialogWait[1]; {tslSubmit[], tslExitSAS[], Uninstall[link]}
