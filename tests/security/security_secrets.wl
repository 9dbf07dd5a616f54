(* A read password through every way tslImport takes one, in verbose debug mode (every Debug
   alert shown): in the LibDotMember option's clause, from the Get Import Pwd dialog, from the
   File Open dialog and from the Choose LibMember dialog; a wrong one too. The run's wrapper
   (run-secret-scenario.sh) then looks for the passwords in every file and registry value of the
   prefix, in the command lines of sas.exe, tesselGUI.exe and tessel.exe while they ran, and in
   every line of this transcript that is not an echo of the input. *)
Needs["Tessel`"]
KernelTest`SetEnvironment["TESSEL_SAS_CLOCK", "2026-03-07T10:04"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
key = "HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options";
KernelTest`SetRegistryValue[key, "VerboseDebugMode", 1];
KernelTest`DialogAnswers[{"111 read=Sesame42 delay=0.5", "111 read=Wrong77x", "104 path=C:\\tsldocs\\secret.sas7bdat read=Sesame42 delay=0.5", "106 member=SECRET read=Sesame42"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "libname docs 'C:\\tsldocs'; data docs.secret(read=Sesame42); x=1; run;", SASResults -> {"None"}]
tslImport[LibDotMember -> "docs.secret(read=Sesame42)", MMDataset -> False]
tslImport[LibDotMember -> "docs.secret", Protected -> True, MMDataset -> False]
tslImport[LibDotMember -> "docs.secret", Protected -> True, MMDataset -> False]
tslImport[MMDataset -> False]
tslImport[Libname -> "docs", MMDataset -> False]
tslExitSAS[];
Uninstall[link];
