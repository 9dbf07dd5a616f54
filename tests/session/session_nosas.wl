(* The session functions without a SAS session: each answers that SAS is not running; a start with
   a Path to a file that does not exist is refused and the path stored all the same; with no path
   given or stored the File Open dialog asks for sas.exe, and cancelling it answers $Cancelled; the
   start is refused while the package is not loaded, and after one good check the kernel is not
   asked again. *)
key = "HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options";
KernelTest`DialogAnswers[{"cancel", "cancel"}]
link = Install["tessel"]
tslExitSAS[]
tslCheckSAS[]
tslResetSAS[]
tslCheckSAS[ShowFullReport -> True]
tslStartSAS[Path -> "C:\\no\\sas.exe"]
Needs["Tessel`"]
Tessel`checkIfTesselWLIsLoaded[]
tslStartSAS[Path -> "C:\\no\\sas.exe"]
KernelTest`RegistryValue[key, "PathToSASExe"]
tslStartSAS[]
KernelTest`RegistryValue[key, "PathToSASExe"]
Uninstall[link];
