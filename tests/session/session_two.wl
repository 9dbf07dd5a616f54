(* Two link programs in one kernel share one SAS session. The second joins it (no second sas.exe)
   and both answer tasks; the second cannot end a session it did not start; the first one's
   Uninstall ends SAS, and leaves the second program's own working files in the shared temp folder.
   Then: StartSASOnInstall with a stored path starts SAS at Install, Shift held down skips it, and
   an Uninstall of the program that started SAS leaves no sas.exe. *)
Needs["Tessel`"]
key = "HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options";
temp = FileNameJoin[{$UserDocumentsDirectory, "Tessel", "temp"}];
first = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
(* From here on the functions are the second program's: a later Install replaces the definitions.
   A call right after Install is answered once its start-up has ended, so its alert comes first. *)
second = Install["tessel"]; tslResetSAS[]
tslStartSAS[Path -> KernelTest`SASExe]
KernelTest`SASProcesses[]
tslCheckSAS[]
tslResetSAS[]
KernelTest`SASRecord[]
tslExitSAS[]
KernelTest`SASProcesses[]
Length[FileNames["tslupg*.sas", temp]]
Uninstall[first];
KernelTest`SASProcesses[]
Length[FileNames["tslupg*.sas", temp]]
tslResetSAS[]
Uninstall[second];
Length[FileNames["*", temp]]
KernelTest`SASRecord[]
KernelTest`SetRegistryValue[key, "StartSASOnInstall", 1];
link = Install["tessel"]; tslResetSAS[]
KernelTest`SASProcesses[]
Uninstall[link];
KernelTest`SASProcesses[]
KernelTest`HoldShift[True]
link = Install["tessel"]; tslResetSAS[]
KernelTest`HoldShift[False]
KernelTest`SASProcesses[]
Uninstall[link];
KernelTest`SASRecord[]
