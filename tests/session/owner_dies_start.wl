(* Joins the session of owner_dies_a.wl, whose kernel then dies with its program and sas.exe:
   tslStartSAS finds the session gone and starts a new one; the new session serves and ends as this
   program's own. *)
Needs["Tessel`"]
docs = $UserDocumentsDirectory;
KernelTest`WaitForFile[FileNameJoin[{docs, "session up.txt"}], 60]
link = Install["tessel"]; tslStartSAS[Path -> KernelTest`SASExe]
tslResetSAS[]
Export[FileNameJoin[{docs, "b joined.txt"}], "b", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "a dies.txt"}], 60]
KernelTest`Pause[3]
KernelTest`SASProcesses[]
tslStartSAS[Path -> KernelTest`SASExe]
KernelTest`SASProcesses[]
tslResetSAS[]
tslExitSAS[]
KernelTest`SASProcesses[]
Uninstall[link];
