(* One side of two kernels checking one SAS session at the same time (pair_check_b.wl is the other):
   A starts the session, B joins it, then both check it twelve times at once. Each check reads the
   print-to log that the session writes for everyone, so every answer must still be its own clean
   report. *)
Needs["Tessel`"]
docs = $UserDocumentsDirectory;
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
Export[FileNameJoin[{docs, "session up.txt"}], "a", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "b joined.txt"}], 60]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
KernelTest`WaitForFile[FileNameJoin[{docs, "b done.txt"}], 120]
tslExitSAS[]
Uninstall[link];
