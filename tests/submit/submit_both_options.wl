(* The first tslSubmit of a session, given both Code and Path, is refused before anything reaches
   SAS: no macro definition, no reset, no submit. The next submit prepares the session and runs. *)
Needs["Tessel`"]
link = Install["tessel"];
tslStartSAS[Path -> KernelTest`SASExe];
KernelTest`SASRecord[];
tslSubmit[Code -> "data a; x=1; run;", Path -> "C:\\prog.sas"]
KernelTest`SASRecord[]
tslSubmit[Code -> "data a; x=1; run;", SASResults -> {"None"}]
KernelTest`SASRecord[]
tslExitSAS[];
Uninstall[link];
