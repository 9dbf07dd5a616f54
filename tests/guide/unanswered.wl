(* tests/guide/unanswered.wl -- a dialog that nothing answers: the kernel says at once which dialog
   waits and how to answer it, cancels it when its time is up, and the next calls are answered. *)
Needs["Tessel`"]
link = Install["tessel"];
KernelTest`DialogWait[1]
tslStartSAS[]
tslPreferences[ShowSplash -> False]
tslStartSAS[Path -> KernelTest`SASExe]
tslAssignLibname[]
tslSubmit[Code -> "data a; x=1; run;", SASResults -> {"None"}]
tslExitSAS[]
Uninstall[link]
