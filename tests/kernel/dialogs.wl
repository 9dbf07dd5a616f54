(* tests/kernel/dialogs.wl -- the dialog program (tesselGUI.exe), started by an installed program:
   scripted answers folded into the transcript, then real dialogs seen by the alert watcher; and
   the Documents folder that a program started afterwards sees. Last, WaitForDialogs: a program
   under the dialog program's image name (the test program, renamed) still runs, then ends by itself
   after its link is closed. *)
KernelTest`SetDocumentsFolder["C:\\users\\Public\\Docs & Co\\my files"]
KernelTest`DialogAnswers[{"109 result=1", "# a comment line is no answer", "118"}]
scripted = Install["kernel_testprog"];
ktDocuments[]
ktGui[109, "Overwrite the \"file\"?"]
Print["before the alert"]; ktGui[118, "A scripted alert"]; Print["after the alert"]
ktGui[109, "No answer is left"]
KernelTest`DialogAnswers[{"109 answer=no", "100"}]
ktGui[109, "The answers were replaced"]
KernelTest`DialogAnswers[{"bad\nanswer"}]
KernelTest`DialogAnswers[None]
real = Install["kernel_testprog"];
ktGui[118, "A real alert\r\nwith two lines"]
ktGui[108, ""]
ktAlert[{1, 2}]
(* The two alerts answered above, each taken once; the Save As window was left, not answered. *)
{KernelTest`WaitForAlert[5], KernelTest`WaitForAlert[5], KernelTest`WaitForAlert[0.2]}
Uninstall[scripted];
Uninstall[real];
look = KernelTest`MakeInstallation["Omit" -> {"tesselGUI.exe"}, "Rename" -> {"kernel_testprog.exe" -> "tesselGUI.exe"}];
alike = Install[FileNameJoin[{look, "tesselGUI.exe"}]];
KernelTest`WaitForDialogs[0.3]
LinkClose[alike]; KernelTest`WaitForDialogs[20]
