(* Starts that do not succeed leave no sas.exe behind and no session marked: verifyReady answered
   with a failure, and verifyReady never taken up and cancelled in the progress window. Each time
   a second start is refused the same way rather than taken for a running session, tslExitSAS
   finds no session, and a later program's start gets a session of its own. *)
Needs["Tessel`"]
KernelTest`SetEnvironment["TESSEL_SAS_ANSWER", "99:1001:0:not ready"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
KernelTest`SASProcesses[]
tslStartSAS[Path -> KernelTest`SASExe]
KernelTest`SASProcesses[]
tslExitSAS[]
Uninstall[link];
KernelTest`SetEnvironment["TESSEL_SAS_ANSWER", None]
KernelTest`SetEnvironment["TESSEL_SAS_NEVER_TAKE", "99"]
KernelTest`DialogAnswers[{"100 cancel-after=2", "100 cancel-after=2"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
KernelTest`SASProcesses[]
tslStartSAS[Path -> KernelTest`SASExe]
KernelTest`SASProcesses[]
tslExitSAS[]
Uninstall[link];
KernelTest`SetEnvironment["TESSEL_SAS_NEVER_TAKE", None]
KernelTest`DialogAnswers[None]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
KernelTest`SASProcesses[]
tslResetSAS[]
tslExitSAS[]
Uninstall[link];
KernelTest`SASProcesses[]
