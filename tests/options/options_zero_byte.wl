(* A zero byte inside a string option, as the kernel sends it: the whole value is refused before SAS
   is asked (no task in the record), not cut at the zero byte; the same value without it imports. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "data a; x = 1; run;", SASResults -> {"None"}]
KernelTest`SASRecord[];
tslImport[LibDotMember -> "work.a" <> FromCharacterCode[{0}] <> "; junk"]
tslSubmit[Code -> "%put a;" <> FromCharacterCode[{0}] <> "%put b;"]
tslAssignLibname[Libname -> "docs", Path -> "C:\\tsldocs" <> FromCharacterCode[{0}] <> "\\other"]
KernelTest`SASRecord[]
tslImport[LibDotMember -> "work.a", MMDataset -> False]
tslExitSAS[];
Uninstall[link];
