(* The other side of pair_check_a.wl: joins the session A started and checks it at the same time. *)
Needs["Tessel`"]
docs = $UserDocumentsDirectory;
KernelTest`WaitForFile[FileNameJoin[{docs, "session up.txt"}], 60]
link = Install["tessel"]; tslStartSAS[Path -> KernelTest`SASExe]
Export[FileNameJoin[{docs, "b joined.txt"}], "b", "Text"];
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
tslCheckSAS[]
Export[FileNameJoin[{docs, "b done.txt"}], "b", "Text"];
Uninstall[link];
