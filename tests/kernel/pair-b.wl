(* tests/kernel/pair-b.wl -- the other side of the pair test (see pair-a.wl): B waits for A, then
   says it is ready itself, so that the test passes only when both kernels run at the same time. *)
KernelTest`SetEnvironment["KT_SIDE", "b"]
l = Install["kernel_testprog"];
docs = $UserDocumentsDirectory;
KernelTest`WaitForFile[FileNameJoin[{docs, "pair a ready.txt"}], 30]
Export[FileNameJoin[{docs, "pair b ready.txt"}], "b", "Text"];
{ktEnvironment["KT_SIDE"], KernelTest`ProcessRunningQ[l]}
