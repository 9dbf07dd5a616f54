(* The owner's side of the owner_dies tests: starts the session, lets the other kernel join it,
   then dies, and its program and sas.exe end with it. *)
Needs["Tessel`"]
docs = $UserDocumentsDirectory;
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
Export[FileNameJoin[{docs, "session up.txt"}], "a", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "b joined.txt"}], 60]
Export[FileNameJoin[{docs, "a dies.txt"}], "a", "Text"];
KernelTest`Crash["AccessViolation"]
