(* SAS ends after taking a submit up and before replying: the next session's task loop must not
   find that request in the task region. Its first task is verifyReady, and it serves the next
   call. (The program keeps the knob it inherited, so the next session would end the same way on
   a submit of its own.) *)
Needs["Tessel`"]
KernelTest`SetEnvironment["TESSEL_SAS_EXIT_DURING", "100:release"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
tslSubmit[Code -> "data a; x=1; run;"]
Part[KernelTest`SASRecord[], -1]
tslStartSAS[Path -> KernelTest`SASExe]
record = KernelTest`SASRecord[];
{Length[record], Part[record, 3]}
tslResetSAS[]
KernelTest`SASRecord[]
Uninstall[link];
KernelTest`SetEnvironment["TESSEL_SAS_EXIT_DURING", None]
