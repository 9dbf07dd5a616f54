(* A tslCheckSAS refused for its options deletes the last run's print-to files first, as every
   check does: tslReportLastRun has no old run to show. *)
Needs["Tessel`"]
link = Install["tessel"];
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "data a; x=1; run;", SASResults -> {"None"}]
{Head[r = tslReportLastRun[]], Length[Part[r, 1]]}
tslCheckSAS[ShowFullReport -> Maybe]
tslReportLastRun[]
tslExitSAS[];
Uninstall[link];
