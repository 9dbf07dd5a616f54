(* A whole session against the SAS stand-in: the start passes the command line and start-up
   program SAS expects (with ShowSplash 0 and ShowStatusWindow 1: "-SPLASH OFF", two blanks,
   "-sysin"); a second start finds it running; the first check defines the macros, resets SAS and
   runs the check (tasks 109, 108, 107), a second check only runs it; the full report has six
   lines; a reset answers $Completed; the end leaves no sas.exe running. *)
Needs["Tessel`"]
key = "HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options";
KernelTest`SetRegistryValue[key, "ShowSplash", 0];
KernelTest`SetRegistryValue[key, "ShowStatusWindow", 1];
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
KernelTest`SASRecord[]
KernelTest`SASProcesses[]
tslStartSAS[Path -> KernelTest`SASExe]
tslCheckSAS[]
KernelTest`SASRecord[]
tslCheckSAS[ShowFullReport -> True]
KernelTest`SASRecord[]
tslResetSAS[]
KernelTest`SASRecord[]
tslExitSAS[]
KernelTest`SASProcesses[]
KernelTest`SASRecord[]
tslExitSAS[]
SameQ[KernelTest`RegistryValue[key, "PathToSASExe"], KernelTest`SASExe]
Uninstall[link];
(* SYSCC 4 on the SAS side before each check: the check reports it; the reset still answers. *)
KernelTest`SetEnvironment["TESSEL_SAS_LET", "107:syscc=4"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
tslCheckSAS[]
tslCheckSAS[ShowFullReport -> True]
tslResetSAS[]
KernelTest`SASRecord[]
Uninstall[link];
KernelTest`SASProcesses[]
KernelTest`SASRecord[]
