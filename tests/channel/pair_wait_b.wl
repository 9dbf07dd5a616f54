(* The other side of pair_wait_a.wl: joins A's session, checks it while A's submit runs and cancels
   the wait in the progress window; a check after A's submit has ended runs as usual. *)
Needs["Tessel`"]
docs = $UserDocumentsDirectory;
KernelTest`WaitForFile[FileNameJoin[{docs, "session up.txt"}], 60]
KernelTest`DialogAnswers[{"100 cancel-after=1"}]
link = Install["tessel"]; tslStartSAS[Path -> KernelTest`SASExe]
Export[FileNameJoin[{docs, "b ready.txt"}], "b", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "a submits.txt"}], 60]
KernelTest`Pause[1]
tslCheckSAS[]
Export[FileNameJoin[{docs, "b cancelled.txt"}], "b", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "a submitted.txt"}], 60]
tslCheckSAS[]
Export[FileNameJoin[{docs, "b done.txt"}], "b", "Text"];
Uninstall[link];
