(* One side of two kernels on one SAS session (pair_wait_b.wl is the other): A's submit holds the
   session for 10 seconds (the SAS stand-in delays its reply), and B's tslCheckSAS, started a second
   into it, waits behind it. B's wait shows its progress window after the usual delay, and B
   cancels it there: B's call ends while A's task still runs (A finds B's file when its submit has
   ended), and A's task is left as it was. *)
Needs["Tessel`"]
docs = $UserDocumentsDirectory;
KernelTest`SetEnvironment["TESSEL_SAS_DELAY", "100:10"]
KernelTest`DialogAnswers[{"100"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
Export[FileNameJoin[{docs, "session up.txt"}], "a", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "b ready.txt"}], 60]
Export[FileNameJoin[{docs, "a submits.txt"}], "a", "Text"];
tslSubmit[Code -> "data _null_; run;", SASResults -> {"None"}]
KernelTest`WaitForDialogs[10]
FileExistsQ[FileNameJoin[{docs, "b cancelled.txt"}]]
Export[FileNameJoin[{docs, "a submitted.txt"}], "a", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "b done.txt"}], 60]
tslExitSAS[]
Uninstall[link];
