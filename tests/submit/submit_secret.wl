(* A password typed into the user's own code is on disk only as long as its task runs: after each
   submit (one that succeeds, one that SAS reports as failed) no temporary program file is left and
   the only file of the Tessel folder holding the password is the run's log, which echoes the code
   as SAS does. A later submit writes its program afresh. *)
Needs["Tessel`"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
temp = FileNameJoin[{$UserDocumentsDirectory, "Tessel", "temp"}];
tslSubmit[Code -> "data _null_; note = \"Qx7pass41\"; run;", SASResults -> {"None"}]
{FileNames["tslupg*.sas", temp], KernelTest`FilesContaining[FileNameJoin[{$UserDocumentsDirectory, "Tessel"}], "Qx7pass41"]}
tslSubmit[Code -> "data _null_; note = \"Zr4pass93\"; run; proc prnt; run;", SASResults -> {"None"}]
{FileNames["tslupg*.sas", temp], KernelTest`FilesContaining[FileNameJoin[{$UserDocumentsDirectory, "Tessel"}], "Zr4pass93"], KernelTest`FilesContaining[FileNameJoin[{$UserDocumentsDirectory, "Tessel"}], "Qx7pass41"]}
tslResetSAS[]
tslSubmit[Code -> "data a; x = 1; run;", SASResults -> {"None"}]
tslImport[LibDotMember -> "work.a", MMDataset -> False]
tslExitSAS[];
Uninstall[link];
