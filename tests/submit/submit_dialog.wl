(* tslSubmit with neither Code nor Path asks the dialog program for a SAS program file (mode 107):
   a file chosen there runs; a cancelled dialog answers $Cancelled and starts no task. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
KernelTest`DialogAnswers[{"107 path=C:\\tsldocs\\chosen.sas", "cancel"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
KernelTest`SASRecord[];
Export["C:\\tsldocs\\chosen.sas", "%put chosen in the dialog;\r\n", "Text"];
tslSubmit[SASResults -> {"SASLog"}]
KernelTest`SASRecord[]
tslSubmit[]
KernelTest`SASRecord[]
tslExitSAS[];
Uninstall[link];
