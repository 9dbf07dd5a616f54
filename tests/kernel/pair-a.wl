(* tests/kernel/pair-a.wl -- one side of the pair test (pair-b.wl is the other): each kernel has its
   own program and environment; A says it is ready, then waits for B, which waits for A first. *)
KernelTest`SetEnvironment["KT_SIDE", "a"]
l = Install["kernel_testprog"];
docs = $UserDocumentsDirectory;
Export[FileNameJoin[{docs, "pair a ready.txt"}], "a", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "pair b ready.txt"}], 30]
{ktEnvironment["KT_SIDE"], KernelTest`ProcessRunningQ[l]}
